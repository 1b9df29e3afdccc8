// A small splitter for absolute URIs in the syntax of RFC 3986 (scheme, authority, path,
// query, fragment). It checks every character against the grammar but decodes nothing:
// each part is kept exactly as written, so what is checked is what is sent.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane::mcp {

struct UriParts {
    std::string scheme;                    // as written; compare it without regard to case
    std::optional<std::string> authority;  // present when "//" follows the scheme
    std::optional<std::string> userinfo;   // the part before the last "@" of the authority
    std::string host;                      // IPv6 hosts keep their brackets
    std::optional<std::string> port;       // the digits after the host's ":", as written
    std::string path;
    std::optional<std::string> query;     // present, possibly empty, after a "?"
    std::optional<std::string> fragment;  // present, possibly empty, after a "#"
};

// The parts of `text`, or nothing when it is not an absolute URI. Only ASCII is accepted;
// a port must be at most 65535.
std::optional<UriParts> split_uri(std::string_view text);

}  // namespace orvane::mcp
