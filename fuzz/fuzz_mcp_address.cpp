// links: orvane_mcp
// A server address and token come from the user, resource URIs from the server. The URI
// splitter takes any bytes without a crash, and the parts it answers put back together
// give exactly the text it read, all printable ASCII. An address the check accepts passes
// the same check twice with equal parts, is HTTPS or loopback HTTP, and holds no user name,
// query or fragment. A token it accepts is printable ASCII within the limit.
#include "mcp/address.hpp"
#include "mcp/uri.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace orvane::mcp;

namespace {

std::string joined(const UriParts& parts) {
    std::string text = parts.scheme + ":";
    if (parts.authority) {
        text += "//";
        if (parts.userinfo)
            text += *parts.userinfo + "@";
        text += parts.host;
        if (parts.port)
            text += ":" + *parts.port;
    }
    text += parts.path;
    if (parts.query)
        text += "?" + *parts.query;
    if (parts.fragment)
        text += "#" + *parts.fragment;
    return text;
}

bool same_parts(const UriParts& a, const UriParts& b) {
    return a.scheme == b.scheme && a.authority == b.authority && a.userinfo == b.userinfo && a.host == b.host &&
           a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parts = split_uri(text)) {
        if (joined(*parts) != text)
            std::abort();
        for (char c : text)
            if (c <= 0x20 || c >= 0x7F)
                std::abort();
    }

    if (auto address = check_mcp_address(text)) {
        auto again = check_mcp_address(address->text);
        if (!again || again->text != address->text || !same_parts(again->parts, address->parts) ||
            again->local != address->local)
            std::abort();
        const UriParts& parts = address->parts;
        if (parts.userinfo || parts.query || parts.fragment || !parts.authority || parts.host.empty())
            std::abort();
        std::string scheme = parts.scheme;
        for (char& c : scheme)
            c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (scheme != "https" && !(scheme == "http" && address->local))
            std::abort();
        if (address->text.size() > kMaxAddressBytes)
            std::abort();
    }

    if (auto token = check_mcp_token(orvane::core::SecretBuffer(text)); token && *token) {
        std::string_view kept = (*token)->view();
        if (kept != text || kept.size() > kMaxTokenBytes)
            std::abort();
        for (char c : kept)
            if (c < 0x21 || c > 0x7E)
                std::abort();
    }
    return 0;
}
