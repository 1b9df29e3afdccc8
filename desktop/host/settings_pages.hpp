// Settings pages by their `ms-settings:` address, opened with the desktop's own settings:
// GNOME Settings panels where GNOME Settings is installed and shown in this desktop, the
// user's autostart folder for the startup programs. The opener asks here first.
#pragma once
#include "core/result.hpp"

#include <optional>
#include <string_view>

namespace orvane::desktop::host {

// None when this desktop has no page for `uri` (it then goes to the default handler as any
// other address); else whether the page opened.
std::optional<Result<void>> open_settings_page(std::string_view uri);

}  // namespace orvane::desktop::host
