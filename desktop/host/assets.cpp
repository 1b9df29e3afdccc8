#include "assets.hpp"
#include <algorithm>
#include <array>
#include <utility>

namespace orvane::desktop::host {

std::string page_address(std::string_view page) {
    while (!page.empty() && page.front() == '/') page.remove_prefix(1);
    std::string uri;
    uri.append(kPageScheme).append("://").append(kPageHost).append("/").append(page);
    return uri;
}

bool is_page_address(std::string_view uri) {
    std::string prefix;
    prefix.append(kPageScheme).append("://").append(kPageHost).append("/");
    return uri.starts_with(prefix);
}

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) {
    auto it = std::ranges::find(assets, path, &Asset::path);
    return it == assets.end() ? nullptr : &*it;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
        {".html", "text/html"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
    }};
    for (auto [extension, type] : kTypes)
        if (path.ends_with(extension)) return type;
    return "application/octet-stream";
}

}  // namespace orvane::desktop::host
