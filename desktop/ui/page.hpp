// The built page of orvane-veltra as the program embeds it: the brotli-stored assets
// "/index.html" and "/veltra.css", the CSP source of its one inline script and the policy
// the host sends with every asset.
#pragma once
#include "desktop/host/assets.hpp"
#include <span>
#include <string_view>

namespace orvane::desktop::ui {

std::span<const host::Asset> page_assets();
std::string_view page_script_hash();         // 'sha256-…'
std::string_view content_security_policy();  // ten directives, the hash in script-src

}  // namespace orvane::desktop::ui
