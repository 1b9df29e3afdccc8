// The page's commands of the preview browser, for the one command table.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::browser {

commands::CommandRows browser_commands();

// The parts, one per file.
commands::CommandRows window_commands();
commands::CommandRows reading_commands();
commands::CommandRows form_commands();
commands::CommandRows download_commands();

}  // namespace orvane::desktop::browser
