// UTF-8 text helpers: validation, decoding one code point at a time, lossy repair, cutting
// at character boundaries, and trimming of Unicode white space (the White_Space property).
// "Valid" is the strict form: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// One step of decoding. On success `length` is the bytes of the code point (1 to 4). On an
// invalid sequence `code_point` is none and `length` is the maximal invalid part (at least
// 1), the bytes that one replacement character stands for when text is repaired.
struct Utf8Step {
    std::optional<char32_t> code_point;
    std::size_t length = 0;
};

// Decodes the code point that starts at `pos` (pos < text.size()).
Utf8Step decode_utf8(std::string_view text, std::size_t pos) noexcept;

// Byte offset of the first invalid sequence, or none when the text is valid.
std::optional<std::size_t> find_invalid_utf8(std::string_view text) noexcept;
inline bool is_valid_utf8(std::string_view text) noexcept { return !find_invalid_utf8(text).has_value(); }
// The text itself when it is valid; otherwise an error naming the offset of the fault.
Result<std::string_view> check_utf8(std::string_view text);

// Valid text with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF appends
// U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// The longest prefix of at most `max_bytes` that does not end inside a character.
std::string_view utf8_prefix_bytes(std::string_view text, std::size_t max_bytes) noexcept;
// The prefix holding the first `max_chars` characters (an invalid sequence counts as one).
std::string_view utf8_prefix_chars(std::string_view text, std::size_t max_chars) noexcept;

// Unicode White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_white_space(char32_t code_point) noexcept;

// Removes White_Space characters from the ends. Invalid bytes are never white space, so
// trimming stops at them.
std::string_view trim_white_space(std::string_view text) noexcept;
std::string_view trim_white_space_start(std::string_view text) noexcept;
std::string_view trim_white_space_end(std::string_view text) noexcept;

}  // namespace orvane::core
