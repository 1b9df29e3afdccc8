// The page's agent-task commands: starting a run, and reviewing, checking and diffing its task.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::tasks {

commands::CommandRows tasks_commands();

}  // namespace orvane::desktop::tasks
