/*
 * Builds JSON text by appending to one string; a single record and an array element both come from
 * append_worktree, so they have the same shape, and the first failure ends the call with its error
 * instead of partial text.
 */
#include "desktop/src/repo_tools/worktree_records.hpp"

#include "core/json.hpp"
#include "desktop/src/commands/path_text.hpp"

namespace orvane::desktop::repo_tools {
namespace {

Result<void> append_worktree(std::string& out, const workspace::WorktreeInfo& worktree) {
    out += R"({"path":)";
    if (auto r = commands::append_path(out, worktree.path); !r)
        return r;
    out += R"(,"branch":)";
    core::json::write(out, worktree.branch);
    out += '}';
    return {};
}

}  // namespace

Result<std::string> write_worktree(const workspace::WorktreeInfo& worktree) {
    std::string out;
    if (auto r = append_worktree(out, worktree); !r)
        return std::unexpected(r.error());
    return out;
}

Result<std::string> write_worktrees(const std::vector<workspace::WorktreeInfo>& worktrees) {
    std::string out = "[";
    for (const auto& worktree : worktrees) {
        // A size of 1 means only the opening bracket is there, so the first record gets no comma.
        if (out.size() > 1)
            out += ',';
        if (auto r = append_worktree(out, worktree); !r)
            return std::unexpected(r.error());
    }
    return out + "]";
}

}  // namespace orvane::desktop::repo_tools
