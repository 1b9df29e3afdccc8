// GNOME Settings panels are desktop entries of their own (gnome-display-panel.desktop and so
// on, OnlyShowIn=GNOME;Unity;), launched through GDesktopAppInfo like any program; the entry's
// own Exec names the panel. An entry that is missing, or not meant for the current desktop
// ($XDG_CURRENT_DESKTOP), leaves the section's address to GIO's default handler. The startup
// programs have no panel: the user's autostart folder ($XDG_CONFIG_HOME/autostart, created
// when missing) opens in the file manager instead.
#include "settings_pages.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <string>

namespace orvane::desktop::host {
namespace {

Result<void> answer(gboolean done, GError* error) {
    if (done)
        return {};
    std::string text = error && error->message ? error->message : "The settings page cannot be opened";
    if (error)
        g_error_free(error);
    return fail(text);
}

std::optional<Result<void>> launch_panel(const char* id) {
    GDesktopAppInfo* panel = g_desktop_app_info_new(id);
    if (!panel)
        return std::nullopt;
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

std::optional<Result<void>> open_settings_panel(const SettingsSection& section) {
    if (!section.panel)
        return open_autostart_folder();
    return launch_panel(section.panel);
}

}  // namespace orvane::desktop::host
