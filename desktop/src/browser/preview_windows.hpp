// The two preview windows: the static preview (the site's own scripts off) and the
// interactive browser, at most one of them open. Nothing about them is kept: every command
// finds the window it needs by its label when it runs.
#pragma once
#include "core/result.hpp"
#include "desktop/host/window_host.hpp"
#include "url/url.hpp"

#include <string>
#include <string_view>

namespace orvane::desktop::browser {

inline constexpr std::string_view kStaticLabel = "web-preview";
inline constexpr std::string_view kLiveLabel = "web-preview-live";
inline constexpr std::string_view kOpenInteractive = "Откройте страницу в интерактивном режиме";
inline constexpr std::string_view kOpenFirst = "Сначала откройте страницу в Veltra";

// Opens the address in the window of the asked mode: the other mode's window is destroyed
// (posted, not waited for), an open window of this mode is navigated and focused, else the
// window is created.
Result<void> open_preview_window(host::WindowHost& windows, std::string_view address, bool interactive);

// The label of the interactive window, or kOpenInteractive.
Result<std::string_view> live_preview_window(host::WindowHost& windows);
// The interactive window when it exists, else the static one, else kOpenFirst.
Result<std::string_view> current_preview_window(host::WindowHost& windows);

// The window's current address, parsed; an address that does not parse is the parser's error.
Result<url::Url> window_address(host::WindowHost& windows, std::string_view label);

// The download handler of both windows: a site address is offered to the main window as the
// event `browser-download`; the download itself never happens.
void on_preview_download(host::WindowHost& windows, std::string_view uri);

}  // namespace orvane::desktop::browser
