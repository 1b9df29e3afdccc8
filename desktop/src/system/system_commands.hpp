#pragma once
#include "desktop/src/commands/command_row.hpp"

#include <string_view>

namespace orvane::desktop::system {

inline constexpr std::string_view kUnknownSettingsSection = "Раздел настроек не поддерживается";

// The system tools' commands: SSH checks and previews, the system's settings pages, the
// performance report and power changes, and the project terminal.
commands::CommandRows system_commands();

}  // namespace orvane::desktop::system
