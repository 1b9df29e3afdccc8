// Hosts as the URL Standard parses them: a domain (in ASCII, after UTS #46 for
// international names), an IPv4 or IPv6 address, an opaque host of a non-special scheme,
// or the empty host of "file:" addresses.
#pragma once
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace orvane::url {

enum class HostKind { domain, ipv4, ipv6, opaque, empty };

struct Host {
    HostKind kind = HostKind::empty;
    // The serialised host: the ASCII domain, dotted IPv4, "[...]" IPv6 in its shortest
    // form, or the percent-encoded opaque host as written.
    std::string text;

    bool operator==(const Host&) const = default;
};

// The host parser; `is_opaque` for schemes that are not special. Errors are English and
// named after the standard's failures.
Result<Host> parse_host(std::string_view input, bool is_opaque);

}  // namespace orvane::url
