/*
 * Converts between bytes and padded base64 text. Encoding takes three bytes at a time as a 24-bit
 * group and cuts it into four 6-bit indexes; decoding looks each character up in the reverse table
 * and collects bits until a byte is full. The decoder accepts only the one spelling the encoder
 * produces.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace orvane::core {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each byte, or -1 for bytes outside the alphabet ("=" included).
constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended over the rest
    // of the group.
    auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(kAlphabet[(group >> shift) & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0)
        return out;
    // The missing bytes count as zero bits. A lone "M" (77) gives indexes 19 and 16, hence "TQ==".
    const std::uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out.push_back(kAlphabet[group >> 18 & 0x3F]);
    out.push_back(kAlphabet[group >> 12 & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=');
    out.push_back('=');
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return fail(std::string(kBase64InvalidPadding));
    std::size_t padding = 0;
    if (text.ends_with("=="))
        padding = 2;
    else if (text.ends_with('='))
        padding = 1;
    // At most two "=" are cut off, so "====" leaves "==" in the body and fails as bad padding.
    const std::string_view body = text.substr(0, text.size() - padding);
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : body) {
        const int value = kValues[static_cast<unsigned char>(c)];
        if (value < 0)
            return fail(std::string(c == '=' ? kBase64InvalidPadding : kBase64InvalidCharacter));
        // At most 12 of these bits are still needed, so dropping the older ones loses nothing.
        // "TQ==" yields 77 with four zero bits left; "TR==" leaves 0001 and is refused.
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    // Two or four bits are left over when the text ends in padding; they must be zero.
    if ((bits & ((1u << count) - 1)) != 0)
        return fail(std::string(kBase64InvalidTrailingBits));
    return out;
}

}  // namespace orvane::core
