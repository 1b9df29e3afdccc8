#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::system {

// The system tools' commands: SSH checks and previews, the system's settings pages, the
// performance report and power changes, and the project terminal.
commands::CommandRows system_commands();

}  // namespace orvane::desktop::system
