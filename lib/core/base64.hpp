// Standard Base64 (RFC 4648 section 4: "+" and "/", "=" padding to a multiple of four
// characters). The decoder is strict: it accepts only the canonical encoding of some bytes,
// so one byte string has exactly one accepted text. Its errors are short English texts
// that callers pass on unchanged.
#pragma once
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace orvane::core {

inline constexpr std::string_view kBase64InvalidCharacter = "Invalid character";
inline constexpr std::string_view kBase64InvalidPadding = "Invalid padding";
inline constexpr std::string_view kBase64InvalidTrailingBits = "Invalid trailing bits";

std::string base64_encode(std::string_view bytes);

// Refuses, with one of the texts above: a length that is not a multiple of four or "="
// anywhere but as the last one or two characters (padding); a byte outside the alphabet,
// white space and line breaks included (character); unused bits of the last character
// that are not zero (trailing bits).
Result<std::string> base64_decode(std::string_view text);

}  // namespace orvane::core
