// The page's project commands: opening, creating, remembering and closing folders, reading and
// editing files with the undo list, the project notes, and stopping the agent.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::projects {

commands::CommandRows projects_commands();

}  // namespace orvane::desktop::projects
