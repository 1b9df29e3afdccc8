// Process-wide signal dispositions that libraries of the program rely on.
#pragma once

namespace orvane::platform {

// From now on a write to a socket or pipe whose reader has gone fails with EPIPE instead
// of killing the process with SIGPIPE. Safe to call any number of times from any thread.
void ignore_sigpipe() noexcept;

// From now on SIGTERM, SIGINT and SIGHUP end the program as before, but first kill the
// process group of every child it still runs (kill_running_children): a command ended by
// Ctrl+C, `timeout` or a supervisor leaves no Git or other program behind. A signal the
// program was started with ignored stays ignored. Children started from now on also end when
// the program dies outright (end_children_with_starter), so each must be run to its end on
// the thread that starts it.
void end_children_with_program() noexcept;

}  // namespace orvane::platform
