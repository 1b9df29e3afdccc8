// UTF-8 checks shared by the JSON reader and writer (internal to them).
#pragma once
#include <cstddef>
#include <string_view>

namespace orvane::core::json::detail {

// The length of the well-formed UTF-8 sequence that starts at `i` (1 to 4), or 0 when the
// bytes there are not one; `bad` then receives the length of the maximal ill-formed prefix
// (at least 1), the unit that a lossy decoder replaces with one U+FFFD.
inline std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    auto byte = [&](std::size_t k) -> unsigned { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100; };
    unsigned b0 = byte(i);
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t length;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
        if (b0 == 0xED) hi = 0x9F;       // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;       // no overlong forms
        if (b0 == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        unsigned b = byte(i + k);
        unsigned min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            bad = k;
            return 0;
        }
    }
    return length;
}

}  // namespace orvane::core::json::detail
