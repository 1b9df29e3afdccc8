#include "desktop/src/repo_tools/worktree_commands.hpp"

#include "core/utf8.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/repo_tools/worktree_records.hpp"
#include "workspace/worktree.hpp"

namespace orvane::desktop::repo_tools {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::CommandKind;
using commands::JsonText;

Result<JsonText> answer(Result<std::string> written) {
    if (!written) return std::unexpected(written.error());
    return JsonText{std::move(*written)};
}

Result<JsonText> git_worktrees(CommandContext& context, host::Invocation& call) {
    auto project = Args(call).get<std::string>("project");
    if (!project) return std::unexpected(project.error());
    auto root = projects::expect_open_project(context.local, *project);
    if (!root) return std::unexpected(root.error());
    auto trees = workspace::list_worktrees(*root);
    if (!trees) return std::unexpected(trees.error());
    return answer(write_worktrees(*trees));
}

// The operation is held from before the project is compared until Git has finished.
Result<JsonText> git_create_worktree(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto project = args.get<std::string>("project");
    if (!project) return std::unexpected(project.error());
    auto name = args.get<std::string>("name");
    if (!name) return std::unexpected(name.error());
    auto operation = projects::begin_project_operation(context.local, projects::GitOperation{});
    if (!operation) return std::unexpected(operation.error());
    auto root = projects::expect_open_project(context.local, *project);
    if (!root) return std::unexpected(root.error());
    auto created = workspace::create_worktree(*root, core::trim_white_space(*name));
    if (!created) return std::unexpected(created.error());
    return answer(write_worktree(*created));
}

}  // namespace

commands::CommandRows worktree_commands() {
    return {
        {"git_create_worktree", CommandKind::pool, {"project", "name"}, git_create_worktree},
        {"git_worktrees", CommandKind::pool, {"project"}, git_worktrees},
    };
}

}  // namespace orvane::desktop::repo_tools
