// The system's settings by section, as the page names them: each section's GNOME Settings
// panel, opened where GNOME Settings is installed and shown in this desktop, and the address
// the default handler is given elsewhere. The startup programs have no panel: the user's
// autostart folder opens instead. This table is the only place that knows the sections.
#pragma once
#include "core/result.hpp"

#include <optional>
#include <string_view>

namespace orvane::desktop::host {

inline constexpr std::string_view kUnknownSettingsSection = "Раздел настроек не поддерживается";

struct SettingsSection {
    std::string_view name;     // as the page sends it
    const char* panel;         // the panel's desktop entry; none: the autostart folder
    std::string_view address;  // for the default handler where the panel is not shown
};

// The section named exactly `name`, or none.
const SettingsSection* find_settings_section(std::string_view name);

// Opens `section` with the desktop's own settings (settings_pages_gio.cpp). None when this
// desktop has no panel for it: its address then goes to the default handler as any other.
std::optional<Result<void>> open_settings_panel(const SettingsSection& section);

}  // namespace orvane::desktop::host
