// The page's project commands: opening, creating and remembering folders, reading and
// editing files with the undo list, the project notes, and stopping the agent.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::commands {

CommandRows projects_commands();

}  // namespace orvane::desktop::commands
