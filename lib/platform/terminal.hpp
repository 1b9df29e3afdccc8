// Whether a standard stream of this process is an interactive terminal.
#pragma once

namespace orvane::platform {

enum class StandardStream { input, output, error };

// False for a file, a pipe, /dev/null, and a closed or invalid descriptor.
bool is_terminal(StandardStream stream) noexcept;

}  // namespace orvane::platform
