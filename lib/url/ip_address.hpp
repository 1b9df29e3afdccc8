// The IPv4 and IPv6 parsers and serialisers of the URL Standard, with every number form
// it accepts ("0x7f.1", "017.0.0.1", "127.1", "[::ffff:1.2.3.4]").
#pragma once
#include "core/result.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether the last dot-separated part of a domain is a number, which makes the whole
// host an IPv4 address (and a failure when it is not a valid one).
bool ends_in_number(std::string_view domain) noexcept;

Result<std::uint32_t> parse_ipv4(std::string_view input);
Result<Ipv6Address> parse_ipv6(std::string_view input);  // without the brackets

std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const Ipv6Address& address);  // without the brackets

}  // namespace orvane::url
