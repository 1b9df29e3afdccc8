// The page's Word commands for the command table.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::word {

// open_word and save_word, both blocking work on the pool (a native dialog, then the file).
commands::CommandRows word_commands();

}  // namespace orvane::desktop::word
