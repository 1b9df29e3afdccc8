// Lower-case hex text of bytes.
#pragma once
#include <span>
#include <string>

namespace orvane::core {

inline void append_hex(std::string& out, std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned char byte : bytes) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
}

}  // namespace orvane::core
