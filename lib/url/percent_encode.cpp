#include "url/percent_encode.hpp"

namespace orvane::url {
namespace {

bool is_one_of(unsigned char byte, std::string_view set) noexcept {
    return set.find(static_cast<char>(byte)) != std::string_view::npos;
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// The path set follows what browsers and Node do today: '^' stays unencoded in paths.
bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
    if (byte < 0x20 || byte > 0x7E)
        return true;
    switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return is_one_of(byte, " \"<>`");
    case EncodeSet::query: return is_one_of(byte, " \"#<>");
    case EncodeSet::special_query: return is_one_of(byte, " \"#<>'");
    case EncodeSet::path: return is_one_of(byte, " \"#<>?`{}");
    case EncodeSet::userinfo: return is_one_of(byte, " \"#<>?`{}/:;=@[\\]^|");
    case EncodeSet::component: return is_one_of(byte, " \"#<>?`{}/:;=@[\\]^|$%&+,");
    }
    return true;
}

void percent_encode(std::string& out, std::string_view bytes, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!in_encode_set(byte, set)) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace orvane::url
