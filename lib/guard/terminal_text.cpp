#include "guard/terminal_text.hpp"

#include "core/utf8.hpp"

#include <array>

namespace orvane::guard {
namespace {

// ASCII bytes to drop: C0 controls but tab and line feed, and DEL.
constexpr std::array<bool, 128> kDroppedAscii = [] {
    std::array<bool, 128> table{};
    for (int byte = 0; byte < 0x20; ++byte)
        table[byte] = byte != '\t' && byte != '\n';
    table[0x7F] = true;
    return table;
}();

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

bool has_control_char(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// Bytes that are not UTF-8 become U+FFFD: kept as they were, two of them could meet once a
// control between them is gone and form a control character themselves.
std::string strip_control_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t kept_from = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    const auto flush_and_skip = [&](std::size_t length, std::string_view instead) {
        out.append(text, kept_from, i - kept_from);
        out.append(instead);
        i += length;
        kept_from = i;
    };
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (kDroppedAscii[byte])
                flush_and_skip(1, {});
            else
                ++i;
            continue;
        }
        const core::Utf8Step step = core::decode_utf8(text, i);
        if (!step.code_point)
            flush_and_skip(step.length, kReplacement);
        else if (*step.code_point <= 0x9F)
            flush_and_skip(step.length, {});  // a C1 control, U+0080..U+009F
        else
            i += step.length;
    }
    out.append(text, kept_from);
    return out;
}

}  // namespace orvane::guard
