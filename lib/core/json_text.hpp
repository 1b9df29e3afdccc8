// Internal to the JSON reader and writer: the scan over string content that needs no escape.
#pragma once
#include "core/utf8.hpp"
#include <cstddef>
#include <string_view>

namespace orvane::core::json::detail {

// The end of the run starting at `i` that holds only ASCII other than control characters,
// the quotation mark and the backslash, and well-formed UTF-8: the bytes a JSON string
// carries as they are. Two-byte characters (Cyrillic text) are checked inline.
inline std::size_t plain_run_end(std::string_view s, std::size_t i) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned c = bytes[i];
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\')
                break;
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (bytes[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else {
            const Utf8Step step = decode_utf8(s, i);
            if (!step.code_point)
                break;
            i += step.length;
        }
    }
    return i;
}

}  // namespace orvane::core::json::detail
