/*
 * Turns parsed arguments into one action and hands its Result back to the caller. run_command
 * first creates a worktree if one was asked for, then takes the first case that fits: subcommand,
 * single prompt, interactive session, or an error. run_subcommand forwards the chosen alternative
 * to the function that carries it out.
 */
#include "cli/dispatch.hpp"

#include "agent/job.hpp"
#include "cli/ask.hpp"
#include "cli/output.hpp"
#include "cli/session.hpp"
#include "cli/subcommands.hpp"
#include "daemon/client.hpp"
#include "daemon/server.hpp"
#include "guard/terminal_text.hpp"
#include "platform/terminal.hpp"
#include "workspace/worktree.hpp"

#include <type_traits>

namespace orvane::cli {
namespace {

// `run` shares the agent's sandboxed runner: the command is checked, and then refused, as
// this platform has no isolated terminal; nothing is ever run.
Result<void> run_script(const command::Run& run) {
    auto ran = agent::run_sandboxed(run.script);
    if (!ran)
        return std::unexpected(ran.error());
    return {};
}

// {"daemon":true} when a daemon answered the ping, {"daemon":false} when none listens.
Result<void> run_status() {
    auto answered = daemon::ping_daemon();
    if (!answered)
        return std::unexpected(answered.error());
    return print_json(*answered ? R"({"daemon":true})" : R"({"daemon":false})");
}

// Call only when args.subcommand is set, since std::visit gets the dereferenced optional;
// run_command tests it first.
Result<void> run_subcommand(const Args& args) {
    return std::visit(
        [&](const auto& sub) -> Result<void> {
            using T = std::decay_t<decltype(sub)>;
            using namespace command;
            if constexpr (std::is_same_v<T, Login>)
                return run_login(args, sub);
            else if constexpr (std::is_same_v<T, Logout>)
                return run_logout(args);
            else if constexpr (std::is_same_v<T, Account>)
                return run_account(args);
            else if constexpr (std::is_same_v<T, Models>)
                return run_models(args);
            else if constexpr (std::is_same_v<T, Daemon>)
                return daemon::run_daemon();
            else if constexpr (std::is_same_v<T, Status>)
                return run_status();
            else if constexpr (std::is_same_v<T, Worktrees>)
                return run_worktrees(args);
            else if constexpr (std::is_same_v<T, Mcp>)
                return run_mcp(args, sub);
            else if constexpr (std::is_same_v<T, Read>)
                return run_read(args, sub);
            else if constexpr (std::is_same_v<T, Outline>)
                return run_outline(args, sub);
            else if constexpr (std::is_same_v<T, Search>)
                return run_search(args, sub);
            else if constexpr (std::is_same_v<T, Run>)
                return run_script(sub);
            else if constexpr (std::is_same_v<T, Agent>)
                return run_agent_task(args, sub);
            else {
                // Naming Files here makes a new alternative in Commands fail to compile until it
                // has a branch of its own.
                static_assert(std::is_same_v<T, Files>);
                return run_files(args);
            }
        },
        *args.subcommand);
}

}  // namespace

Result<void> run_command(Args args) {
    // Comes first because the steps below receive args with the workspace replaced by the new
    // tree; args is taken by value for that. A failure returns before any command starts.
    if (args.worktree) {
        auto tree = workspace::create_worktree(args.workspace, *args.worktree);
        if (!tree)
            return std::unexpected(tree.error());
        (void)write_err("Рабочее дерево: " + guard::strip_control_chars(tree->path.string()) + "\n");
        // The path goes on as returned; only the printed notice is filtered, and a failed write of
        // that notice is ignored.
        args.workspace = tree->path.string();
    }
    // A subcommand wins over a prompt: `-p x files` runs files and does not reach the ask.
    if (args.subcommand)
        return run_subcommand(args);
    if (args.prompt)
        return run_one_shot_ask(args);
    // A session needs text output and a terminal on standard input, so piped input or
    // `--output-format json` without -p ends in the error below.
    if (args.output_format == OutputFormat::text && platform::is_terminal(platform::StandardStream::input))
        return run_session(args);
    return fail("Для неинтерактивного запуска укажите -p «задача»");
}

}  // namespace orvane::cli
