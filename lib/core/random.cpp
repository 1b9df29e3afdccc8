#include "core/random.hpp"

#include "core/hex.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <utility>

namespace orvane::core {

// The kernel's generator, which blocks only until it is first seeded at boot. A call may
// return fewer bytes than asked (large requests, signals); the rest is asked for again.
Result<void> random_bytes(std::span<unsigned char> out) {
    while (!out.empty()) {
        const ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail("Системный генератор случайных чисел недоступен");
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
    return {};
}

Result<std::string> uuid_v4() {
    std::array<unsigned char, 16> bytes;
    if (auto ok = random_bytes(bytes); !ok)
        return std::unexpected(ok.error());
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // variant 10xx (RFC 9562)

    std::string text;
    text.reserve(36);
    const std::span<const unsigned char> all(bytes);
    append_hex(text, all.subspan(0, 4));
    static constexpr std::pair<std::size_t, std::size_t> kGroups[] = {{4, 2}, {6, 2}, {8, 2}, {10, 6}};
    for (auto [offset, count] : kGroups) {
        text.push_back('-');
        append_hex(text, all.subspan(offset, count));
    }
    return text;
}

Result<std::string> random_alnum(std::size_t length) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // 62 letters: bytes of 248 and above are drawn again so every letter is equally likely.
    constexpr unsigned kLimit = 256 - 256 % kAlphabet.size();
    std::string text;
    text.reserve(length);
    std::array<unsigned char, 32> pool;
    while (text.size() < length) {
        if (auto ok = random_bytes(pool); !ok)
            return std::unexpected(ok.error());
        for (unsigned char byte : pool) {
            if (byte < kLimit && text.size() < length)
                text.push_back(kAlphabet[byte % kAlphabet.size()]);
        }
    }
    return text;
}

}  // namespace orvane::core
