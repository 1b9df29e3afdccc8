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

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<host::WindowConfig> windows;
    std::string content_security_policy;
    std::span<const host::Asset> assets;
};

// The built page (desktop/ui) with its policy: ten directives, connect-src 'none' because
// the bridge is a script-message handler and not a network address, and script-src allowing
// the page scheme and the hash of the page's one inline script.
AppContext build_app_context();

}  // namespace orvane::desktop::shell
