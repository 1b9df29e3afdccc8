// The Git panel's work-tree commands on the open project: git_worktrees lists the
// repository's work trees, git_create_worktree adds one on a new branch beside the project.
// Both run the library's worktree operations, the same ones the command line uses.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::repo_tools {

commands::CommandRows worktree_commands();

}  // namespace orvane::desktop::repo_tools
