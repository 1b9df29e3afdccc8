#include "mcp/uri.hpp"

#include <charconv>
#include <vector>

namespace orvane::mcp {
namespace {

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// True when every character is unreserved, a sub-delimiter, one of `extra`, or part of a
// well-formed percent-escape.
bool all_of_class(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            if (!is_hex(text[i + 1]) || !is_hex(text[i + 2]))
                return false;
            i += 2;
        } else if (!is_unreserved(c) && !is_sub_delim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool valid_scheme(std::string_view s) {
    if (s.empty() || !is_alpha(s[0]))
        return false;
    for (char c : s)
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

bool valid_ipv4(std::string_view s) {
    int parts = 0;
    while (true) {
        std::size_t dot = s.find('.');
        std::string_view octet = s.substr(0, dot);
        if (octet.empty() || octet.size() > 3)
            return false;
        if (octet.size() > 1 && octet[0] == '0')
            return false;
        unsigned value = 0;
        for (char c : octet) {
            if (!is_digit(c))
                return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value > 255)
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        s.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// Counts the 16-bit groups of one side of an IPv6 address ("1:2:3" or "1:2:1.2.3.4"); an
// IPv4 tail counts as two and is allowed only where `allow_ipv4` says so. -1 when malformed.
int ipv6_groups(std::string_view s, bool allow_ipv4) {
    if (s.empty())
        return 0;
    int count = 0;
    while (true) {
        std::size_t colon = s.find(':');
        std::string_view group = s.substr(0, colon);
        bool last = colon == std::string_view::npos;
        if (last && allow_ipv4 && group.find('.') != std::string_view::npos) {
            if (!valid_ipv4(group))
                return -1;
            return count + 2;
        }
        if (group.empty() || group.size() > 4)
            return -1;
        for (char c : group)
            if (!is_hex(c))
                return -1;
        ++count;
        if (last)
            return count;
        s.remove_prefix(colon + 1);
    }
}

bool valid_ipv6(std::string_view s) {
    std::size_t gap = s.find("::");
    if (gap == std::string_view::npos)
        return ipv6_groups(s, true) == 8;
    if (s.find("::", gap + 1) != std::string_view::npos)
        return false;
    std::string_view tail = s.substr(gap + 2);
    int head = ipv6_groups(s.substr(0, gap), false);
    int rest = ipv6_groups(tail, true);
    return head >= 0 && rest >= 0 && head + rest <= 7;
}

bool split_authority(std::string_view authority, UriParts& parts) {
    std::string_view host_port = authority;
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        if (!all_of_class(userinfo, ":"))
            return false;
        parts.userinfo = std::string(userinfo);
        host_port = authority.substr(at + 1);
    }
    std::string_view host = host_port;
    std::optional<std::string_view> port;
    if (host_port.starts_with('[')) {
        std::size_t close = host_port.find(']');
        if (close == std::string_view::npos || !valid_ipv6(host_port.substr(1, close - 1)))
            return false;
        host = host_port.substr(0, close + 1);
        std::string_view after = host_port.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return false;
            port = after.substr(1);
        }
    } else {
        std::size_t colon = host_port.find(':');
        if (colon != std::string_view::npos) {
            host = host_port.substr(0, colon);
            port = host_port.substr(colon + 1);
        }
        if (!all_of_class(host, ""))
            return false;
    }
    if (port) {
        for (char c : *port)
            if (!is_digit(c))
                return false;
        if (!port->empty()) {
            unsigned long value = 0;
            auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
            if (ec != std::errc{} || value > 65535)
                return false;
        }
        parts.port = std::string(*port);
    }
    parts.host = std::string(host);
    return true;
}

}  // namespace

std::optional<UriParts> split_uri(std::string_view text) {
    UriParts parts;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon)))
        return std::nullopt;
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!all_of_class(fragment, ":@/?"))
            return std::nullopt;
        parts.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!all_of_class(query, ":@/?"))
            return std::nullopt;
        parts.query = std::string(query);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        if (!split_authority(authority, parts))
            return std::nullopt;
        parts.authority = std::string(authority);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    if (!all_of_class(rest, ":@/"))
        return std::nullopt;
    parts.path = std::string(rest);
    return parts;
}

}  // namespace orvane::mcp
