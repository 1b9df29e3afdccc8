// The WHATWG URL Standard's basic URL parser (without state overrides, that is without
// setters), its serialiser and the origin. Special schemes (http, https, ws, wss, ftp,
// file) get the standard's host parsing and normalisation; every other scheme keeps an
// opaque host and path. A query and a fragment that are present but empty ("https://a/?")
// are told apart from absent ones. Input is UTF-8; invalid bytes read as U+FFFD.
#pragma once
#include "core/result.hpp"
#include "url/host.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::url {

struct Url {
    std::string scheme;              // lower case, without the ':'
    std::string username, password;  // percent-encoded
    std::optional<Host> host;
    std::optional<std::uint16_t> port;  // none for the scheme's default port
    bool has_opaque_path = false;
    std::string opaque_path;              // when has_opaque_path ("mailto:a@b" -> "a@b")
    std::vector<std::string> path;        // the segments otherwise, percent-encoded
    std::optional<std::string> query;     // without the '?'
    std::optional<std::string> fragment;  // without the '#'

    bool is_special() const noexcept;
    bool has_credentials() const noexcept { return !username.empty() || !password.empty(); }

    std::string href() const;      // the serialisation
    std::string hostname() const;  // the host's text, "" without a host
    std::string pathname() const;  // "/a/b", or the opaque path
    // The host followed by ":" and the port when there is one ("example.com:8080").
    std::string host_with_port() const;
    // "scheme://host[:port]" for http, https, ws, wss and ftp (and blob: addresses of
    // those), "null" for every other URL.
    std::string origin() const;

    bool operator==(const Url&) const = default;
};

// Parses `input`, resolving it against `base` when it is relative. Errors are English,
// named after the standard's failures ("Invalid URL: the port is out of range").
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

// The scheme's default port: 80 for http and ws, 443 for https and wss, 21 for ftp.
std::optional<std::uint16_t> default_port(std::string_view scheme) noexcept;

}  // namespace orvane::url
