// Terminal-safe text: strips control characters from text that comes from outside (answer
// fragments, server messages, tool output) or that is printed, so that it cannot move the
// cursor, recolour or rewrite the user's terminal.
#pragma once
#include <string>
#include <string_view>

namespace orvane::guard {

// Drops every code point below U+0020 except tab and line feed (carriage return included),
// DEL and the C1 controls U+0080..U+009F; everything else is kept unchanged. Bytes that are
// not valid UTF-8 become U+FFFD (one per invalid sequence), so the result is valid UTF-8.
std::string strip_control_chars(std::string_view text);

// True when the text holds any control character: a C0 control (tab and line feed
// included), DEL or a C1 control (U+0080..U+009F, the UTF-8 bytes C2 80..C2 9F). Checks of
// addresses and names that must not hold one use it; other bytes are not judged.
bool has_control_char(std::string_view text) noexcept;

}  // namespace orvane::guard
