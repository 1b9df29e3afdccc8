/*
 * Prints the worktrees of the workspace as JSON whatever output format was asked for; a failed
 * listing or a bad path returns before printing.
 */
#include "api/terminal_text.hpp"
#include "cli/output.hpp"
#include "cli/printers.hpp"
#include "cli/subcommands.hpp"
#include "workspace/worktree.hpp"

namespace orvane::cli {

Result<void> run_worktrees(const Args& args) {
    auto trees = workspace::list_worktrees(args.workspace);
    if (!trees) return std::unexpected(trees.error());
    auto document = worktree_list_json(*trees);
    if (!document) return std::unexpected(document.error());
    return print_json(*document);
}

}  // namespace orvane::cli
