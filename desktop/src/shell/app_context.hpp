// The application context the desktop program is built from: fixed at build time, read once
// at start-up. The window list holds one entry, the main window, which the start-up creates
// itself; the page comes from the embedded assets under the content-security policy below.
#pragma once
#include "desktop/host/assets.hpp"
#include "desktop/host/window_host.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::shell {

inline constexpr std::string_view kProductName = "Orvane Veltra";

// The bridge is a script-message handler, not a network address, so the page may connect
// to nothing at all.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; connect-src 'none'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; frame-src 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<host::WindowConfig> windows;
    std::string content_security_policy;
    std::span<const host::Asset> assets;
};

AppContext build_app_context();

// The embedded page.
std::span<const host::Asset> veltra_assets();

}  // namespace orvane::desktop::shell
