// The commands the dispatcher answers itself: closing the project, its notes file, the
// system's settings pages and the two availability checks of the pointer and voice typing.
#pragma once
#include "desktop/src/commands/command_row.hpp"

#include <string_view>

namespace orvane::desktop::commands {

inline constexpr std::string_view kUnknownSettingsSection = "Раздел настроек не поддерживается";

CommandRows dispatcher_commands();

}  // namespace orvane::desktop::commands
