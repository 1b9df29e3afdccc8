/*
 * Answers the Git panel's two work-tree commands in the same three steps: confirm that the
 * caller's project is the open one, run the library's operation with the window's child runner,
 * and write the result as JSON. A failure at any step becomes the command's error. Creating also
 * holds the Git operation, which listing does not begin.
 */
#include "desktop/src/repo_tools/worktree_commands.hpp"

#include "core/utf8.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/repo_tools/worktree_records.hpp"
#include "workspace/worktree.hpp"

namespace orvane::desktop::repo_tools {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

// Shared last step of both commands, so a failure to write the JSON is reported like any other.
Result<JsonText> answer(Result<std::string> written) {
    if (!written)
        return error_of(written);
    return JsonText{std::move(*written)};
}

Result<JsonText> git_worktrees(CommandContext& context, host::Invocation&, projects::ProjectArgs args) {
    auto root = projects::expect_open_project(context.local, args.project);
    if (!root)
        return error_of(root);
    auto trees = workspace::list_worktrees(*root, context.children.runner());
    if (!trees)
        return error_of(trees);
    return answer(write_worktrees(*trees));
}

// The operation is held from before the project is compared until Git has finished.
struct CreateArgs {
    std::string project;
    // As typed; blanks around it are trimmed before use.
    std::string name;
};

constexpr auto json_shape(core::json::Of<CreateArgs>) {
    using core::json::field;
    return commands::args_record<CreateArgs>("struct CreateArgs", field("project", &CreateArgs::project),
                                             field("name", &CreateArgs::name));
}

Result<JsonText> git_create_worktree(CommandContext& context, host::Invocation&, CreateArgs args) {
    // `work` has to stay in scope until Git is done, since it holds the operation; every early
    // return releases it as well.
    auto work = projects::begin_project_work(context.local, projects::GitOperation{}, args.project);
    if (!work)
        return error_of(work);
    // The folder comes from `work`, the project that was checked, and not from the argument. A
    // name typed as "  cart-review \t" becomes "cart-review".
    auto created = workspace::create_worktree(work->root, core::trim_white_space(args.name), context.children.runner());
    if (!created)
        return error_of(created);
    return answer(write_worktree(*created));
}

}  // namespace

commands::CommandRows worktree_commands() {
    return {
        commands::row("git_create_worktree", CommandKind::pool, git_create_worktree),
        commands::row("git_worktrees", CommandKind::pool, git_worktrees),
    };
}

}  // namespace orvane::desktop::repo_tools
