// The worktrees of a repository as the page reads them.
#pragma once
#include "core/result.hpp"
#include "workspace/worktree.hpp"

#include <string>
#include <vector>

namespace orvane::desktop::repo_tools {

// {"path","branch"}; `git_worktrees` answers an array of them. A path that is not UTF-8 is
// never written (commands/path_text.hpp).
Result<std::string> write_worktree(const workspace::WorktreeInfo& worktree);
Result<std::string> write_worktrees(const std::vector<workspace::WorktreeInfo>& worktrees);

}  // namespace orvane::desktop::repo_tools
