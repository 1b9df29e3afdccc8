// Git working trees of a project: listing them, and creating one on a new branch beside
// the repository's main working tree. Every Git process of the library is prepared by
// `git_command`, so none of them reads the caller's Git location or configuration variables,
// prompts, pages or takes optional locks.
#pragma once
#include "core/result.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

struct WorktreeInfo {
    std::filesystem::path path;         // as Git prints it in a listing
    std::optional<std::string> branch;  // short name; none for a detached head or a bare repository

    bool operator==(const WorktreeInfo&) const = default;
};

// Git, found by name in the fixed places of `platform::find_program`, to be started in
// `folder` without standard input. Its environment is the running process's without
// GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, GIT_COMMON_DIR, any GIT_CONFIG* variable (names
// compared with ASCII letters upper-cased) and ORVANE_API_KEY, with GIT_TERMINAL_PROMPT=0;
// its first arguments turn off the pager, optional locks and the file-system monitor.
// Callers append their arguments and run it to the end. Fails when Git is not found.
Result<platform::Command> git_command(const std::filesystem::path& folder);

void push_git_args(platform::Command& git, std::initializer_list<std::string_view> args);

// The working trees of the repository that holds `folder`, the main one first.
Result<std::vector<WorktreeInfo>> list_worktrees(const std::filesystem::path& folder);

// A new working tree on the new branch `branch` (1 to 60 ASCII letters, digits, "-" and
// "_", starting with a letter or digit) at the current commit, in the folder
// "<main working tree>-<branch>" beside the main working tree. The repository runs nothing
// of its own meanwhile: no hooks, no checkout filters, no submodules, no transport.
Result<WorktreeInfo> create_worktree(const std::filesystem::path& folder, std::string_view branch);

}  // namespace orvane::workspace
