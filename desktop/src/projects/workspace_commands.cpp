// The asynchronous commands that open and remember project folders. Each runs whole on a
// thread of the blocking pool, where waiting for the locks of `Local` is allowed.
#include "desktop/src/projects/workspace_commands.hpp"

#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/projects/recent_projects.hpp"
#include "workspace/project.hpp"

namespace orvane::desktop::projects {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

namespace {

struct RecentWorkspace {
    std::string path;
    std::string label;
};

constexpr auto json_shape(core::json::Of<RecentWorkspace>) {
    using core::json::field;
    return core::json::record<RecentWorkspace>("struct RecentWorkspace", field("path", &RecentWorkspace::path),
                                               field("label", &RecentWorkspace::label));
}

// Shared end of the three opening commands, which differ just in the fields they set in the
// request. A failure of open_project_folder goes back with its own error; on success the whole
// opened value becomes the JSON answer.
Result<JsonText> open_answer(CommandContext& context, const OpenRequest& request) {
    auto opened = open_project_folder(context.local, context.children, request);
    if (!opened)
        return error_of(opened);
    return commands::json_text(*opened);
}

}  // namespace

Result<JsonText> open_workspace(CommandContext& context, host::Invocation&, PathArgs args) {
    // The request's other fields keep their defaults here, so a plain open carries neither a
    // starter nor the reopen flag.
    return open_answer(context, {.path = args.path});
}

Result<JsonText> create_workspace(CommandContext& context, host::Invocation&, CreateArgs args) {
    return open_answer(context, {.path = args.path, .starter = args.starter});
}

Result<JsonText> open_recent_workspace(CommandContext& context, host::Invocation&, PathArgs args) {
    return open_answer(context, {.path = args.path, .reopen = true});
}

Result<JsonText> recent_workspaces(CommandContext& context, host::Invocation&) {
    // Loading can fail at two levels: the load itself, and the list of paths inside what it
    // returns. Both are checked before the list is dereferenced, and either error is answered as
    // it is.
    auto recent = load_held_recent(context.local);
    if (!recent)
        return error_of(recent);
    if (!recent->paths)
        return error_of(recent->paths);
    std::vector<RecentWorkspace> listed;
    for (const auto& path : *recent->paths) {
        // The path answered is the root that project_label returns, not the stored text itself.
        // The order of the stored list is kept, and repeated entries are not merged.
        auto [root, label] = project_label(path);
        listed.push_back({std::move(root), std::move(label)});
    }
    return commands::json_text(listed);
}

Result<JsonText> forget_workspace(CommandContext& context, host::Invocation&, PathArgs args) {
    auto recent = load_held_recent(context.local);
    if (!recent)
        return error_of(recent);
    if (!recent->paths)
        return error_of(recent->paths);
    // The list is moved out, so recent->paths must not be read after this call. `recent` itself
    // stays in scope until the function returns, so whatever it holds outlives the save.
    if (auto saved = forget_project(args.path, recent->file, std::move(*recent->paths)); !saved)
        return error_of(saved);
    return commands::json_null();
}

// The project's index.html, checked as a project file, handed to the system's default
// program; no lock is held while it opens.
Result<JsonText> open_project_html(CommandContext& context, host::Invocation&, ProjectArgs args) {
    auto root = expect_open_project(context.local, args.project);
    if (!root)
        return error_of(root);
    auto folder = workspace::open_project(*root);
    if (!folder)
        return error_of(folder);
    // The text read is dropped: the read is made for its success alone, so a page that fails it is
    // reported here and does not reach the opener.
    if (auto page = workspace::read_draft_aware_file(*folder, "index.html"); !page)
        return error_of(page);
    if (auto opened = context.opener.open_path(std::filesystem::path(*root) / "index.html"); !opened)
        return error_of(opened);
    return commands::json_null();
}

// Keeping the operation lock, the project goes and its undo list with it.
Result<JsonText> close_workspace(CommandContext& context, host::Invocation&) {
    // Kept in a named variable although it is not read again after the check: it has to live until
    // the return, so that the reset below happens while it is held. It is taken before the project
    // lock.
    auto idle = ensure_project_idle(context.local);
    if (!idle)
        return error_of(idle);
    auto project = context.local.project.lock();
    if (!project)
        return error_of(project);
    (*project)->reset();
    return commands::json_null();
}

}  // namespace orvane::desktop::projects
