// Git working trees of a project: listing them, and creating one on a new branch beside
// the repository's main working tree. Their Git processes are prepared by `run_git`
// (git_process.hpp), so none of them reads the caller's Git location or configuration
// variables, prompts, pages, takes optional locks or runs the repository's hooks.
#pragma once
#include "core/result.hpp"
#include "platform/process.hpp"

#include <filesystem>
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

// The working trees of the repository that holds `folder`, the main one first. Each Git run
// goes through `run` (an owner's, so that it can end them); one past its limit answers
// kGitLate (git_process.hpp).
Result<std::vector<WorktreeInfo>> list_worktrees(const std::filesystem::path& folder,
                                                 const platform::RunToEnd& run = platform::run_process);

// A new working tree on the new branch `branch` (1 to 60 ASCII letters, digits, "-" and
// "_", starting with a letter or digit) at the current commit, in the folder
// "<main working tree>-<branch>" beside the main working tree. The repository runs nothing
// of its own meanwhile: no hooks, no checkout filters, no submodules, no transport.
Result<WorktreeInfo> create_worktree(const std::filesystem::path& folder, std::string_view branch,
                                     const platform::RunToEnd& run = platform::run_process);

}  // namespace orvane::workspace
