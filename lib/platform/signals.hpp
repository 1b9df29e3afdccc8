// Process-wide signal dispositions that libraries of the program rely on.
#pragma once

namespace orvane::platform {

// From now on a write to a socket or pipe whose reader has gone fails with EPIPE instead
// of killing the process with SIGPIPE. Safe to call any number of times from any thread.
void ignore_sigpipe() noexcept;

}  // namespace orvane::platform
