/*
 * Decodes, validates, repairs, cuts and trims UTF-8 text. The scanning functions advance by the
 * length decode_utf8 reports, which is at least 1 even for ill-formed input, so they move forward
 * and agree on where a character or a bad part ends. Functions that return a string_view return a
 * part of the caller's text, which must outlive the result.
 */
#include "core/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace orvane::core {
namespace {

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Whether the eight bytes at `pos` are all there and all ASCII.
bool is_ascii_word(std::string_view text, std::size_t pos) noexcept {
    std::uint64_t word;
    // Written as a subtraction, so pos must not exceed the text's size.
    if (text.size() - pos < sizeof word)
        return false;
    // memcpy because pos need not be aligned for a 64-bit read.
    std::memcpy(&word, text.data() + pos, sizeof word);
    // The mask picks the top bit of each byte, which is clear in ASCII; byte order does not
    // matter.
    return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

// Needs pos < text.size(), since the lead byte is read without a check. For ill-formed input the
// code point is empty and the length says how many bytes to skip.
Utf8Step decode_utf8(std::string_view text, std::size_t pos) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t avail = text.size() - pos;
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return {lead, 1};

    // The accepted range of the second byte depends on the lead (Unicode Table 3-7); this
    // is what rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length;
    char32_t value;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms, and F5 and above would
    // pass U+10FFFF; both fall to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // The text ends inside a character. The bytes read so far form one bad part: E2 82 at the
        // end gives length 2.
        if (i >= avail)
            return {std::nullopt, i};
        const unsigned char byte = bytes[i];
        const bool in_range = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
        // The offending byte is not counted, so it is decoded afresh: in E2 41 only E2 is bad and
        // the "A" survives.
        if (!in_range)
            return {std::nullopt, i};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, length};
}

std::optional<std::size_t> find_invalid_utf8(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // ASCII runs are the common case: skip them eight bytes at a time without decoding
        // (about 6x faster than byte by byte on source files).
        if (is_ascii_word(text, pos)) {
            pos += sizeof(std::uint64_t);
            continue;
        }
        // Handles ASCII that shares its eight bytes with other text, or stands within the last
        // seven.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Utf8Step step = decode_utf8(text, pos);
        if (!step.code_point)
            return pos;
        pos += step.length;
    }
    return std::nullopt;
}

Result<std::string_view> check_utf8(std::string_view text) {
    if (const auto bad = find_invalid_utf8(text))
        return fail("invalid UTF-8 at byte " + std::to_string(*bad));
    return text;
}

std::string utf8_lossy(std::string_view text) {
    std::string out;
    // Only a first estimate: a single bad byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8(text, pos);
        if (step.code_point)
            out.append(text.substr(pos, step.length));
        else
            append_utf8(out, kReplacementChar);
        pos += step.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF are replaced first, so the branches below encode valid
    // code points only.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For U+0416, 0x416 >> 6 is 0x10 and the low six bits are 0x16, giving D0 96.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Cuts between characters, so the result may be shorter than the limit: "aЖ" cut to 2 bytes is
// "a", since Ж would end at byte 3.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t next = pos + decode_utf8(text, pos).length;
        if (next > max_bytes)
            break;
        pos = next;
    }
    return text.substr(0, pos);
}

// An ill-formed part counts as one character.
std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars) noexcept {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < max_chars && pos < text.size(); ++n)
        pos += decode_utf8(text, pos).length;
    return text.substr(0, pos);
}

bool is_unicode_white_space(char32_t cp) noexcept {
    if (cp < 0x80)
        return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20;
    switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::string_view trim_white_space_start(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Step step = decode_utf8(text, pos);
        // Ill-formed bytes are not white space, so trimming stops at them.
        if (!step.code_point || !is_unicode_white_space(*step.code_point))
            break;
        pos += step.length;
    }
    return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last character (at most 3 continuation bytes).
        std::size_t start = end - 1;
        // The distance limit keeps a long run of stray continuation bytes from being walked back
        // to its start.
        while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        const Utf8Step step = decode_utf8(text, start);
        // The decoded character must end exactly at end. In a space followed by a stray 0x80, the
        // step back lands on the space, whose length 1 falls short, so nothing is trimmed.
        if (!step.code_point || start + step.length != end || !is_unicode_white_space(*step.code_point))
            break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) noexcept {
    return trim_white_space_end(trim_white_space_start(text));
}

}  // namespace orvane::core
