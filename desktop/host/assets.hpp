// The built page, compiled into the program (see orvane_embed_assets in CMakeLists.txt) and
// served to the main view under the program's own page scheme.
#pragma once
#include "core/result.hpp"
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orvane::desktop::host {

// Pages are addressed as orvane://app/<path>.
inline constexpr std::string_view kPageScheme = "orvane";
inline constexpr std::string_view kPageHost = "app";

struct Asset {
    std::string_view path;                 // "/index.html"
    std::span<const unsigned char> bytes;  // as stored
    bool brotli = false;                   // stored brotli-compressed
    std::size_t decoded_size = 0;          // brotli only: the size served
};

// The address of an embedded page: "index.html" -> "orvane://app/index.html".
std::string page_address(std::string_view page);
// Whether `uri` names something of the embedded assets (scheme and host compared exactly).
bool is_page_address(std::string_view uri);

// The asset at `path`, or null.
const Asset* find_asset(std::span<const Asset> assets, std::string_view path);
// The bytes to serve: a plain asset as it is; a brotli-stored one decoded, refused unless it
// decodes to exactly its recorded size (the output buffer never grows past it).
Result<std::string> decode_asset(const Asset& asset);

// The content type served for a path, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace orvane::desktop::host
