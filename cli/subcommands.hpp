// The subcommands of `orvane`, each a short run of library calls and a printer. Each gets
// the parsed command line (after the worktree step) and its own values, and answers
// success or the error the entry prints.
#pragma once
#include "agent/records.hpp"
#include "cli/command_line.hpp"
#include "core/result.hpp"

namespace orvane::cli {

// Sign-in and the account (account_commands.cpp).
Result<void> run_login(const Args& args, const command::Login& login);
Result<void> run_logout(const Args& args);
Result<void> run_account(const Args& args);
Result<void> run_models(const Args& args);

// The project folder (project_files.cpp).
Result<void> run_worktrees(const Args& args);
Result<void> run_read(const Args& args, const command::Read& read);
Result<void> run_outline(const Args& args, const command::Outline& outline);
Result<void> run_search(const Args& args, const command::Search& search);
Result<void> run_files(const Args& args);

// The agent task (agent_command.cpp) and its progress printer: nothing when `quiet`, else
// "Шаг N из M" or the action's label as one line on standard error.
Result<void> run_agent_task(const Args& args, const command::Agent& task);
void print_agent_event(bool quiet, const agent::AgentEvent& event);

Result<void> run_mcp(const Args& args, const command::Mcp& mcp);
Result<void> run_script(const command::Run& run);

}  // namespace orvane::cli
