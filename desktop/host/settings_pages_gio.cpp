// GNOME Settings panels are desktop entries of their own (Debian 12's gnome-control-center 43:
// gnome-display-panel.desktop and so on, OnlyShowIn=GNOME;Unity;), launched through
// GDesktopAppInfo like any program; the entry's own Exec names the panel. An entry that is
// missing, or not meant for the current desktop ($XDG_CURRENT_DESKTOP), leaves the address to
// GIO's default handler. The startup programs have no panel: the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, created when missing) opens in the file manager instead.
#include "settings_pages.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <string>

namespace orvane::desktop::host {
namespace {

constexpr std::pair<std::string_view, const char*> kPanels[] = {
    {"ms-settings:display", "gnome-display-panel.desktop"},
    {"ms-settings:sound", "gnome-sound-panel.desktop"},
    {"ms-settings:appsfeatures", "gnome-applications-panel.desktop"},
    {"ms-settings:network-status", "gnome-network-panel.desktop"},
    {"ms-settings:powersleep", "gnome-power-panel.desktop"},
};
constexpr std::string_view kStartupApps = "ms-settings:startupapps";

Result<void> answer(gboolean done, GError* error) {
    if (done) return {};
    std::string text = error && error->message ? error->message : "The settings page cannot be opened";
    if (error) g_error_free(error);
    return fail(text);
}

std::optional<Result<void>> launch_panel(const char* id) {
    GDesktopAppInfo* panel = g_desktop_app_info_new(id);
    if (!panel) return std::nullopt;
    std::optional<Result<void>> opened;
    if (g_desktop_app_info_get_show_in(panel, nullptr)) {
        GError* error = nullptr;
        opened = answer(g_app_info_launch(G_APP_INFO(panel), nullptr, nullptr, &error), error);
    }
    g_object_unref(panel);
    return opened;
}

Result<void> open_autostart_folder() {
    char* folder = g_build_filename(g_get_user_config_dir(), "autostart", nullptr);
    g_mkdir_with_parents(folder, 0700);
    char* uri = g_filename_to_uri(folder, nullptr, nullptr);
    g_free(folder);
    GError* error = nullptr;
    const gboolean done = uri && g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    return answer(done, error);
}

}  // namespace

std::optional<Result<void>> open_settings_page(std::string_view uri) {
    if (uri == kStartupApps) return open_autostart_folder();
    for (const auto& [page, panel] : kPanels)
        if (uri == page) return launch_panel(panel);
    return std::nullopt;
}

}  // namespace orvane::desktop::host
