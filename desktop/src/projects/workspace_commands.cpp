// The asynchronous commands that open and remember project folders. Each runs whole on a
// thread of the blocking pool, where waiting for the locks of `Local` is allowed.
#include "desktop/src/projects/workspace_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/projects/recent_projects.hpp"
#include "workspace/project.hpp"

namespace orvane::desktop::projects {

using commands::Args;
using commands::CommandContext;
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

// The recent list, loaded under its lock, which the answer keeps held.
struct HeldRecent {
    shell::Slot<shell::Nothing>::Guard lock;
    std::filesystem::path file;
    std::vector<std::string> paths;
};

Result<HeldRecent> load_held_recent(shell::Local& local) {
    auto held = local.recent_lock.lock();
    if (!held)
        return std::unexpected(std::move(held.error()));
    auto file = recent_projects_path();
    if (!file)
        return std::unexpected(std::move(file.error()));
    auto paths = load_recent_projects(*file);
    if (!paths)
        return std::unexpected(std::move(paths.error()));
    return HeldRecent{std::move(*held), std::move(*file), std::move(*paths)};
}

Result<JsonText> open_answer(CommandContext& context, const OpenRequest& request) {
    auto opened = open_project_folder(context.local, request);
    if (!opened)
        return std::unexpected(std::move(opened.error()));
    return commands::json_text(*opened);
}

}  // namespace

Result<JsonText> open_workspace(CommandContext& context, host::Invocation& call) {
    auto path = Args(call).get<std::string>("path");
    if (!path)
        return std::unexpected(std::move(path.error()));
    return open_answer(context, {.path = *path});
}

Result<JsonText> create_workspace(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto path = args.get<std::string>("path");
    if (!path)
        return std::unexpected(std::move(path.error()));
    auto starter = args.get<Starter>("starter");
    if (!starter)
        return std::unexpected(std::move(starter.error()));
    return open_answer(context, {.path = *path, .starter = *starter});
}

Result<JsonText> open_recent_workspace(CommandContext& context, host::Invocation& call) {
    auto path = Args(call).get<std::string>("path");
    if (!path)
        return std::unexpected(std::move(path.error()));
    return open_answer(context, {.path = *path, .reopen = true});
}

Result<JsonText> recent_workspaces(CommandContext& context, host::Invocation&) {
    auto recent = load_held_recent(context.local);
    if (!recent)
        return std::unexpected(std::move(recent.error()));
    std::vector<RecentWorkspace> listed;
    for (const auto& path : recent->paths) {
        auto [root, label] = project_label(path);
        listed.push_back({std::move(root), std::move(label)});
    }
    return commands::json_text(listed);
}

Result<JsonText> forget_workspace(CommandContext& context, host::Invocation& call) {
    auto path = Args(call).get<std::string>("path");
    if (!path)
        return std::unexpected(std::move(path.error()));
    auto recent = load_held_recent(context.local);
    if (!recent)
        return std::unexpected(std::move(recent.error()));
    if (auto saved = forget_project(*path, recent->file, std::move(recent->paths)); !saved)
        return std::unexpected(std::move(saved.error()));
    return commands::json_null();
}

// The project's index.html, checked as a project file, handed to the system's default
// program; no lock is held while it opens.
Result<JsonText> open_project_html(CommandContext& context, host::Invocation& call) {
    auto project = Args(call).get<std::string>("project");
    if (!project)
        return std::unexpected(std::move(project.error()));
    auto root = expect_open_project(context.local, *project);
    if (!root)
        return std::unexpected(std::move(root.error()));
    auto folder = workspace::open_project(*root);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    if (auto page = workspace::read_draft_aware_file(*folder, "index.html"); !page)
        return std::unexpected(std::move(page.error()));
    if (auto opened = context.opener.open_path(std::filesystem::path(*root) / "index.html"); !opened)
        return std::unexpected(std::move(opened.error()));
    return commands::json_null();
}

// Keeping the operation lock, the project goes and its undo list with it.
Result<JsonText> close_workspace(CommandContext& context, host::Invocation&) {
    auto idle = ensure_project_idle(context.local);
    if (!idle) return std::unexpected(idle.error());
    auto project = context.local.project.lock();
    if (!project) return std::unexpected(project.error());
    (*project)->reset();
    return commands::json_null();
}

}  // namespace orvane::desktop::projects
