#include "url/ip_address.hpp"

#include <optional>
#include <vector>

namespace orvane::url {
namespace {

constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 32;  // no part may reach it

std::unexpected<Error> url_failure(std::string_view what) { return fail("Invalid URL: " + std::string(what)); }

int digit_value(char c, int radix) noexcept {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < radix ? value : -1;
}

// The IPv4 number parser: decimal, "0x" hex or "0" octal. Values are capped at 2^32, which
// every caller refuses, so a long run of digits cannot overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        const int digit = digit_value(c, radix);
        if (digit < 0)
            return std::nullopt;
        value = std::min(value * radix + digit, kTooLarge);
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1)
        parts.push_back(text.substr(start, dot - start));
    parts.push_back(text.substr(start));
    return parts;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The IPv6 parser of the URL Standard, one step per method: the input, the position in it,
// the pieces read so far and where "::" stood.
struct Ipv6Parser {
    std::string_view input;
    std::size_t p = 0, piece = 0;
    std::optional<std::size_t> compress;
    Ipv6Address address{};

    // The character at `i`, or NUL past the end (a NUL inside the input is refused as an
    // invalid character like any other).
    char at(std::size_t i) const { return i < input.size() ? input[i] : '\0'; }
    bool more() const { return p < input.size(); }

    // A leading "::"; a single leading ':' is refused.
    Result<void> leading_compression() {
        if (at(0) != ':')
            return {};
        if (at(1) != ':')
            return url_failure("the IPv6 address starts with a single ':'");
        p = 2;
        compress = ++piece;
        return {};
    }

    // One piece, a "::", or the IPv4 part that ends the address (then true).
    Result<bool> next_piece() {
        if (piece == 8)
            return url_failure("the IPv6 address has too many pieces");
        if (input[p] == ':') {
            if (compress)
                return url_failure("the IPv6 address has more than one '::'");
            ++p;
            compress = ++piece;
            return false;
        }
        const std::size_t begin = p;
        const unsigned value = hex_piece();
        if (at(p) == '.') {
            if (p == begin)
                return url_failure("the IPv4 part of the IPv6 address holds an invalid character");
            p = begin;
            if (auto tail = ipv4_tail(); !tail)
                return std::unexpected(std::move(tail.error()));
            return true;
        }
        if (auto end = piece_end(); !end)
            return std::unexpected(std::move(end.error()));
        address[piece++] = static_cast<std::uint16_t>(value);
        return false;
    }

    // Up to four hex digits.
    unsigned hex_piece() {
        unsigned value = 0;
        for (int length = 0; length < 4 && more() && digit_value(input[p], 16) >= 0; ++length, ++p)
            value = value * 16 + digit_value(input[p], 16);
        return value;
    }

    // After a piece: the end of the input, or a ':' that some other piece follows.
    Result<void> piece_end() {
        if (at(p) == ':') {
            ++p;
            if (!more())
                return url_failure("the IPv6 address holds an invalid character");
        } else if (more()) {
            return url_failure("the IPv6 address holds an invalid character");
        }
        return {};
    }

    // Four dotted decimal numbers that fill the last two pieces.
    Result<void> ipv4_tail() {
        if (piece > 6)
            return url_failure("the IPv4 part of the IPv6 address comes too late");
        int numbers_seen = 0;
        while (more()) {
            if (numbers_seen > 0) {
                if (input[p] != '.' || numbers_seen >= 4)
                    return url_failure("the IPv4 part of the IPv6 address holds an invalid character");
                ++p;
            }
            auto number = ipv4_number();
            if (!number)
                return std::unexpected(std::move(number.error()));
            address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *number);
            ++numbers_seen;
            if (numbers_seen == 2 || numbers_seen == 4)
                ++piece;
        }
        if (numbers_seen != 4)
            return url_failure("the IPv4 part of the IPv6 address has too few numbers");
        return {};
    }

    // One decimal number of the IPv4 part: at most 255, no leading zero.
    Result<unsigned> ipv4_number() {
        if (!more() || !is_digit(input[p]))
            return url_failure("the IPv4 part of the IPv6 address holds an invalid character");
        std::optional<unsigned> number;
        for (; more() && is_digit(input[p]); ++p) {
            const unsigned digit = input[p] - '0';
            if (!number)
                number = digit;
            else if (*number == 0)
                return url_failure("the IPv4 part of the IPv6 address holds an invalid character");
            else
                number = *number * 10 + digit;
            if (*number > 255)
                return url_failure("a number of the IPv4 part of the IPv6 address is over 255");
        }
        return *number;
    }

    // The pieces after "::" move to the end; without "::" all eight must be there.
    Result<Ipv6Address> finish() {
        if (compress) {
            std::size_t swaps = piece - *compress;
            for (piece = 7; piece != 0 && swaps > 0; --piece, --swaps)
                std::swap(address[piece], address[*compress + swaps - 1]);
        } else if (piece != 8) {
            return url_failure("the IPv6 address has too few pieces");
        }
        return address;
    }
};

}  // namespace

bool ends_in_number(std::string_view domain) noexcept {
    if (domain.ends_with('.'))
        domain.remove_suffix(1);  // one trailing dot is allowed
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return url_failure("the IPv4 address has more than four parts");
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number)
            return url_failure("a part of the IPv4 address is not a number");
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return url_failure("a part of the IPv4 address is out of range");
    const std::uint64_t last = numbers.back();
    if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return url_failure("a part of the IPv4 address is out of range");
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

Result<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Parser parser{input};
    if (auto leading = parser.leading_compression(); !leading)
        return std::unexpected(std::move(leading.error()));
    while (parser.more()) {
        auto ended = parser.next_piece();
        if (!ended)
            return std::unexpected(std::move(ended.error()));
        if (*ended)
            break;
    }
    return parser.finish();
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift)
            out += '.';
    }
    return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best_length)
            best_start = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0)
            continue;
        ignore0 = false;
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        for (unsigned v = address[i]; v || piece.empty(); v >>= 4)
            piece.insert(piece.begin(), kHex[v & 0xF]);
        out += piece;
        if (i != 7)
            out += ':';
    }
    return out;
}

}  // namespace orvane::url
