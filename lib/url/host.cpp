#include "url/host.hpp"

#include "core/utf8.hpp"
#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encode.hpp"

namespace orvane::url {
namespace {

std::unexpected<Error> host_failure(std::string_view what) { return fail("Invalid URL: " + std::string(what)); }

bool is_forbidden_host_byte(unsigned char c) noexcept {
    return c == 0 || std::string_view("\t\n\r #/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain_byte(unsigned char c) noexcept {
    return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

Result<Host> parse_opaque_host(std::string_view input) {
    for (char c : input)
        if (is_forbidden_host_byte(static_cast<unsigned char>(c)))
            return host_failure("the host holds a forbidden character");
    Host host{input.empty() ? HostKind::empty : HostKind::opaque, {}};
    percent_encode(host.text, input, EncodeSet::c0_control);
    return host;
}

// The standard's fast path: an ASCII name without "xn--" labels is only lower-cased.
bool is_plain_ascii_domain(std::string_view domain) noexcept {
    for (char c : domain)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    for (std::size_t start = 0; start <= domain.size();) {
        std::size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos)
            dot = domain.size();
        const std::string_view label = domain.substr(start, dot - start);
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
            label[3] == '-')
            return false;
        start = dot + 1;
    }
    return true;
}

Result<std::string> ascii_domain(std::string_view domain) {
    std::string ascii;
    if (is_plain_ascii_domain(domain)) {
        ascii.assign(domain);
        for (char& c : ascii)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
    } else {
        auto mapped = domain_to_ascii(domain);
        if (!mapped)
            return std::unexpected(mapped.error());
        ascii = std::move(*mapped);
    }
    if (ascii.empty())
        return host_failure("the domain name cannot be converted to ASCII");
    for (char c : ascii)
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c)))
            return host_failure("the domain name holds a forbidden character");
    return ascii;
}

}  // namespace

Result<Host> parse_host(std::string_view input, bool is_opaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']'))
            return host_failure("the IPv6 address is not closed with ']'");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return Host{HostKind::ipv6, "[" + serialize_ipv6(*address) + "]"};
    }
    if (is_opaque)
        return parse_opaque_host(input);
    // A domain is percent-decoded and read as UTF-8 (invalid bytes become U+FFFD, which
    // the mapping then refuses).
    auto domain = ascii_domain(core::utf8_lossy(percent_decode(input)));
    if (!domain)
        return std::unexpected(domain.error());
    if (ends_in_number(*domain)) {
        auto address = parse_ipv4(*domain);
        if (!address)
            return std::unexpected(address.error());
        return Host{HostKind::ipv4, serialize_ipv4(*address)};
    }
    return Host{HostKind::domain, std::move(*domain)};
}

}  // namespace orvane::url
