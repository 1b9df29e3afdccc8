// The percent-encode sets of the URL Standard, and percent-encoding and decoding of bytes.
// Text is handled as UTF-8 bytes: every byte of a non-ASCII character is in every set, so
// encoding byte by byte gives the same result as encoding the character.
#pragma once
#include <string>
#include <string_view>

namespace orvane::url {

enum class EncodeSet {
    c0_control,     // C0 controls and everything above U+007E
    fragment,       // c0_control, space, " < > `
    query,          // c0_control, space, " # < >
    special_query,  // query and '
    path,           // query and ? ` { }
    userinfo,       // path and / : ; = @ [ \ ] ^ |
    component,      // userinfo and $ % & + ,
};

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

// Appends `bytes` to `out`, each byte of the set as "%XX" (upper-case hex).
void percent_encode(std::string& out, std::string_view bytes, EncodeSet set);

// "%XX" with two hex digits becomes that byte; every other byte stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace orvane::url
