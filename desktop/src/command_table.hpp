// The page's commands: every module's rows, gathered in one place, with the build's settings.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::commands {

// All rows, sorted by name; an error when two modules list one name.
Result<CommandRows> command_table();

}  // namespace orvane::desktop::commands
