// Runs the command that the parsed command line names.
#pragma once
#include "cli/command_line.hpp"
#include "core/result.hpp"

namespace orvane::cli {

// Consumes the parsed command line. Success, or one error: a user sentence, or an exit
// status to end with silently (Error::exit_code).
Result<void> run_command(Args args);

}  // namespace orvane::cli
