#include "desktop/src/browser/preview_windows.hpp"

#include "desktop/src/browser/site_address.hpp"

namespace orvane::desktop::browser {
namespace {

constexpr std::string_view kInternalAddress = "Служебный адрес Veltra не открывается в браузере";
constexpr std::string_view kStaticTitle = "Просмотр страницы · Orvane Veltra";
constexpr std::string_view kLiveTitle = "Браузер · Orvane Veltra";

bool admits(std::string_view uri) {
    auto parsed = url::parse_url(uri);
    return parsed && is_external_site_url(*parsed);
}

}  // namespace

Result<void> open_preview_window(host::WindowHost& windows, std::string_view address, bool interactive) {
    auto checked = check_site_address(address);
    if (!checked)
        return std::unexpected(checked.error());
    if (!is_external_site_url(*checked))
        return fail(std::string(kInternalAddress));
    const std::string uri = checked->href();
    const std::string_view label = interactive ? kLiveLabel : kStaticLabel;
    const std::string_view other = interactive ? kStaticLabel : kLiveLabel;
    if (windows.has_window(other))
        windows.destroy(other);
    if (windows.has_window(label)) {
        if (auto navigated = windows.navigate(label, uri); !navigated)
            return navigated;
        return windows.focus(label);
    }
    host::WindowHost* host = &windows;
    return windows.open_preview(
        {.label = std::string(label),
         .title = std::string(interactive ? kLiveTitle : kStaticTitle),
         .uri = uri,
         .width = 1024,
         .height = 740,
         .scripts_enabled = interactive,
         .navigation_filter = admits,
         .on_download = [host](std::string_view offered) { on_preview_download(*host, offered); }});
}

Result<std::string_view> live_preview_window(host::WindowHost& windows) {
    if (windows.has_window(kLiveLabel))
        return kLiveLabel;
    return fail(std::string(kOpenInteractive));
}

Result<std::string_view> current_preview_window(host::WindowHost& windows) {
    if (windows.has_window(kLiveLabel))
        return kLiveLabel;
    if (windows.has_window(kStaticLabel))
        return kStaticLabel;
    return fail(std::string(kOpenFirst));
}

Result<url::Url> window_address(host::WindowHost& windows, std::string_view label) {
    auto uri = windows.current_uri(label);
    if (!uri)
        return std::unexpected(uri.error());
    return url::parse_url(*uri);
}

void on_preview_download(host::WindowHost& windows, std::string_view uri) {
    auto parsed = url::parse_url(uri);
    if (parsed && is_external_site_url(*parsed))
        (void)windows.emit("main", "browser-download", parsed->href());
}

}  // namespace orvane::desktop::browser
