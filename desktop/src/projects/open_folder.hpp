// Making a folder the open project: the three opening commands share `open_project_folder`,
// and every command that names a project checks it with `expect_open_project` first.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/projects/starters.hpp"
#include "desktop/src/shell/children.hpp"
#include "desktop/src/shell/local.hpp"
#include "desktop/src/projects/project_idle.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::projects {

inline constexpr std::string_view kNotRecent = "Папка отсутствует в недавних проектах";
inline constexpr std::string_view kProjectMoved = "Расположение проекта изменилось. Откройте папку вручную";
inline constexpr std::string_view kOtherProjectOpen = "Открытый проект изменился";
inline constexpr std::size_t kWorkspaceFiles = 400;

// The answer of the opening commands.
struct Workspace {
    std::string path;  // the canonical root, which the page sends back as `project`
    std::string label;
    std::vector<std::string> files;  // at most 400, as the project listing gives them
    std::optional<std::string> branch;
    bool remembered = false;  // saved first in the recent list
};

constexpr auto json_shape(core::json::Of<Workspace>) {
    using core::json::field;
    return core::json::record<Workspace>("struct Workspace", field("path", &Workspace::path),
                                         field("label", &Workspace::label), field("files", &Workspace::files),
                                         field("branch", &Workspace::branch),
                                         field("remembered", &Workspace::remembered));
}

struct OpenRequest {
    std::string_view path;
    bool reopen = false;  // only a remembered folder, still at its remembered place
    std::optional<Starter> starter;
};

// Reads the folder's Git branch before taking any lock, then opens the folder as the project
// under the idle guard, the recent-list lock and the project lock, in that order. A path that is not absolute or holds a zero byte is refused first
// (platform::check_absolute_path), before anything is opened or written. The open project is kept (with its undo list) when the new root is the
// same path and the same folder; otherwise it is replaced and the undo list starts empty.
Result<Workspace> open_project_folder(shell::Local& local, shell::ChildRegistry& children, const OpenRequest& request);

// The arguments of a command that names the open project and nothing else.
struct ProjectArgs {
    std::string project;
};

constexpr auto json_shape(core::json::Of<ProjectArgs>) {
    return commands::args_record<ProjectArgs>("struct ProjectArgs",
                                              core::json::field("project", &ProjectArgs::project));
}

// A copy of the open root when `project` names it, else the reason.
Result<std::string> expect_open_project(shell::Local& local, std::string_view project);

// A long operation on the open project: `operation` is recorded first and only then is
// `project` compared with the open root, so no other operation starts in between. The
// operation ends when the answer is let go.
struct ProjectWork {
    OperationGuard operation;
    std::string root;
};
Result<ProjectWork> begin_project_work(shell::Local& local, ProjectOperation operation, std::string_view project);

// The recent list under its lock, which the answer keeps held. Only the lock and the list's
// place are checked; `paths` is the list as loaded, or why it could not be loaded.
struct HeldRecent {
    shell::Slot<shell::Nothing>::Guard lock;
    std::filesystem::path file;
    Result<std::vector<std::string>> paths;
};
Result<HeldRecent> load_held_recent(shell::Local& local);

// The branch checked out in `root`: none outside a repository, for a detached HEAD, when Git
// cannot be started or does not answer within workspace::kGitReadTime. The run is registered
// with `children`. No lock may be held across it.
std::optional<std::string> git_current_branch(shell::ChildRegistry& children, const std::filesystem::path& root);

}  // namespace orvane::desktop::projects
