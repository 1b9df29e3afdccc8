// Hex text of bytes: lower-case digits out, either case in.
#pragma once
#include "core/result.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

inline void append_hex(std::string& out, std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned char byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
}

inline bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The bytes of a text of hex digits, upper or lower case, two per byte, nothing else.
inline Result<std::vector<unsigned char>> hex_decode(std::string_view text) {
    auto value = [](char c) -> unsigned char {
        if (c >= '0' && c <= '9')
            return static_cast<unsigned char>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<unsigned char>(c - 'a' + 10);
        return static_cast<unsigned char>(c - 'A' + 10);
    };
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!is_hex_digit(text[i]))
            return fail("Invalid hex character at position " + std::to_string(i));
    if (text.size() % 2 != 0)
        return fail("Odd number of hex digits");
    std::vector<unsigned char> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(value(text[2 * i]) << 4 | value(text[2 * i + 1]));
    return bytes;
}

}  // namespace orvane::core
