// The page's pointer and voice-typing commands for the command table.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::system {

// click_pointer (pool); move_pointer, start_voice_typing and the availability answers
// pointer_click_available and voice_typing_available (sync).
commands::CommandRows pointer_commands();

}  // namespace orvane::desktop::system
