#include "settings_pages.hpp"

#include <algorithm>
#include <iterator>

namespace orvane::desktop::host {
namespace {

// Debian 12's gnome-control-center 43 names its panels' desktop entries this way.
constexpr SettingsSection kSections[] = {
    {"display", "gnome-display-panel.desktop", "ms-settings:display"},
    {"network", "gnome-network-panel.desktop", "ms-settings:network-status"},
    {"startup", nullptr, "ms-settings:startupapps"},
    {"sound", "gnome-sound-panel.desktop", "ms-settings:sound"},
    {"power", "gnome-power-panel.desktop", "ms-settings:powersleep"},
    {"apps", "gnome-applications-panel.desktop", "ms-settings:appsfeatures"},
};

}  // namespace

const SettingsSection* find_settings_section(std::string_view name) {
    auto it = std::ranges::find(kSections, name, &SettingsSection::name);
    return it == std::end(kSections) ? nullptr : it;
}

}  // namespace orvane::desktop::host
