#include "desktop/src/projects/open_folder.hpp"

#include "guard/terminal_text.hpp"
#include "core/utf8.hpp"
#include "desktop/src/projects/recent_projects.hpp"
#include "desktop/src/shell/root_path.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/commands/path_text.hpp"
#include "platform/beneath.hpp"
#include "workspace/listing.hpp"
#include "workspace/git_process.hpp"

namespace orvane::desktop::projects {
namespace {

// Whether the open project may stay: the same path, and still the same folder behind it (a
// folder renamed away and replaced by another at that path is not).
bool keeps_open_project(const OpenProject& open, const workspace::ProjectRoot& opened) {
    if (!same_root(open.folder.path, opened.path))
        return false;
    auto same = open.folder.dir.same_directory(opened.dir);
    return same && *same;
}

}  // namespace

Result<Workspace> open_project_folder(shell::Local& local, shell::ChildRegistry& children, const OpenRequest& request) {
    // A relative path would be taken against the program's own working folder, and the
    // system would cut a path at a zero byte: neither names the folder the user chose.
    if (auto usable = platform::check_absolute_path(request.path); !usable)
        return std::unexpected(std::move(usable.error()));
    // Asked before any lock is taken: Git may take its whole limit (a FIFO that the
    // repository's configuration includes), and every command behind these locks would wait.
    // The folder is the one opened below: opening only resolves the path's links.
    auto branch = git_current_branch(children, request.path);
    auto idle = projects::ensure_project_idle(local);
    if (!idle)
        return std::unexpected(std::move(idle.error()));
    auto recent = load_held_recent(local);
    if (!recent)
        return std::unexpected(std::move(recent.error()));
    auto& listed = recent->paths;
    if (request.reopen && (!listed || std::none_of(listed->begin(), listed->end(), [&](const std::string& entry) {
            return same_root(entry, request.path);
        })))
        return fail(std::string(kNotRecent));

    auto folder = workspace::open_project(request.path);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    // The page names projects by text: a root that is not UTF-8 could not be named back.
    if (auto text = commands::path_text(folder->path); !text)
        return std::unexpected(std::move(text.error()));
    if (request.reopen && !same_root(folder->path, request.path))
        return fail(std::string(kProjectMoved));
    if (request.starter)
        if (auto written = write_starter(*folder, *request.starter); !written)
            return std::unexpected(std::move(written.error()));

    Workspace answer;
    answer.path = folder->path;
    answer.label = project_label(folder->path).second;
    auto files = workspace::list_project_files(*folder, kWorkspaceFiles);
    if (!files)
        return std::unexpected(std::move(files.error()));
    answer.files = std::move(*files);
    answer.branch = std::move(branch);
    answer.remembered = listed && remember_project(folder->path, recent->file, std::move(*listed)).has_value();

    auto project = local.project.lock();
    if (!project)
        return std::unexpected(std::move(project.error()));
    std::optional<OpenProject>& open = **project;
    if (!open || !keeps_open_project(*open, *folder))
        open = OpenProject{std::move(*folder), {}};
    return answer;
}

Result<std::string> expect_open_project(shell::Local& local, std::string_view project) {
    auto held = local.project.lock();
    if (!held)
        return std::unexpected(std::move(held.error()));
    const std::optional<OpenProject>& open = **held;
    if (!open)
        return fail(std::string(shell::kNoProject));
    if (!same_root(project, open->folder.path))
        return fail(std::string(kOtherProjectOpen));
    return open->folder.path;
}

Result<ProjectWork> begin_project_work(shell::Local& local, ProjectOperation operation, std::string_view project) {
    auto begun = begin_project_operation(local, std::move(operation));
    if (!begun)
        return std::unexpected(std::move(begun.error()));
    auto root = expect_open_project(local, project);
    if (!root)
        return std::unexpected(std::move(root.error()));
    return ProjectWork{std::move(*begun), std::move(*root)};
}

Result<HeldRecent> load_held_recent(shell::Local& local) {
    auto held = local.recent_lock.lock();
    if (!held)
        return std::unexpected(std::move(held.error()));
    auto file = recent_projects_path();
    if (!file)
        return std::unexpected(std::move(file.error()));
    auto paths = load_recent_projects(*file);
    return HeldRecent{std::move(*held), std::move(*file), std::move(paths)};
}

std::optional<std::string> git_current_branch(shell::ChildRegistry& children, const std::filesystem::path& root) {
    auto git = workspace::run_git(root, workspace::kGitReadTime);
    if (!git)
        return std::nullopt;
    git->add({"symbolic-ref", "--quiet", "--short", "HEAD"});
    git->command.err = platform::Output::discard;
    auto run = workspace::finish_git(*git, children.runner());
    if (!run || !run->exit.success())
        return std::nullopt;
    return guard::strip_control_chars(core::trim_white_space(core::utf8_lossy(run->out.bytes)));
}

}  // namespace orvane::desktop::projects
