/*
 * Parses version text into numbers plus pre-release and build strings, and orders two versions by
 * precedence. The parser walks the text once with a single cursor and stops at the first fault,
 * naming the part where it happened. Comparison relies on what parsing enforces: numeric
 * pre-release identifiers carry no leading zeros, so they can be ranked by length and then by text
 * without being converted.
 */
#include "desktop/src/updates/semver.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orvane::desktop::updates {
namespace {

constexpr auto is_digit = core::is_ascii_digit;
bool is_identifier_char(char c) { return core::is_ascii_alnum(c) || c == '-'; }

// Goes through unsigned char so that bytes from 0x80 up do not turn negative. A newline shows as
// \x0a; the longest such text is four characters and a terminator, within the buffer.
std::string shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f)
        return std::string("'") + c + "'";
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// Each helper starts at pos_ and, on success, leaves it on the first character it did not take. A
// parser is therefore good for one pass.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Version> version() {
        if (text_.empty())
            return fail("empty version text");
        Version v;
        auto major = number("major version number");
        if (!major)
            return std::unexpected(major.error());
        if (auto dot = expect_dot("major version number", "minor version number"); !dot)
            return std::unexpected(dot.error());
        auto minor = number("minor version number");
        if (!minor)
            return std::unexpected(minor.error());
        if (auto dot = expect_dot("minor version number", "patch version number"); !dot)
            return std::unexpected(dot.error());
        auto patch = number("patch version number");
        if (!patch)
            return std::unexpected(patch.error());
        v.major = *major;
        v.minor = *minor;
        v.patch = *patch;
        // The order matters: "-" is also an identifier character, so in "1.2.3+a-b" the hyphen
        // belongs to the build part "a-b".
        if (pos_ < text_.size() && text_[pos_] == '-') {
            ++pos_;
            auto pre = identifiers("pre-release part", true);
            if (!pre)
                return std::unexpected(pre.error());
            v.pre = std::move(*pre);
        }
        if (pos_ < text_.size() && text_[pos_] == '+') {
            ++pos_;
            auto build = identifiers("build part", false);
            if (!build)
                return std::unexpected(build.error());
            v.build = std::move(*build);
        }
        // Reached when a part ended at a character that cannot follow it: "1.2.3-a_b" reports '_'
        // after the pre-release part.
        if (pos_ < text_.size())
            return fail("unexpected character " + shown(text_[pos_]) + " after " +
                        (v.build.empty() ? v.pre.empty() ? "patch version number" : "pre-release part" : "build part"));
        return v;
    }

private:
    Result<std::uint64_t> number(std::string_view what) {
        if (pos_ == text_.size())
            return fail("unexpected end of version text in " + std::string(what));
        if (!is_digit(text_[pos_]))
            return fail("unexpected character " + shown(text_[pos_]) + " in " + std::string(what));
        // A lone "0" passes, "01" does not.
        if (text_[pos_] == '0' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))
            return fail("leading zero in " + std::string(what));
        std::uint64_t value = 0;
        for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
            const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying, so nothing wraps. With value 1844674407370955161, digit 5
            // gives exactly the maximum and passes; for digit 6 the bound drops to
            // 1844674407370955160 and the number is refused.
            if (value > (UINT64_MAX - digit) / 10)
                return fail(std::string(what) + " is larger than 18446744073709551615");
            value = value * 10 + digit;
        }
        return value;
    }

    Result<void> expect_dot(std::string_view after, std::string_view next) {
        if (pos_ == text_.size())
            return fail("unexpected end of version text in " + std::string(next));
        if (text_[pos_] != '.')
            return fail("unexpected character " + shown(text_[pos_]) + " after " + std::string(after));
        ++pos_;
        return {};
    }

    // Dot-separated identifiers up to "+" or the end; numeric ones of a pre-release part may
    // not have a leading zero.
    Result<std::string> identifiers(std::string_view what, bool numbers_checked) {
        const std::size_t start = pos_;
        for (;;) {
            const std::size_t begin = pos_;
            while (pos_ < text_.size() && is_identifier_char(text_[pos_]))
                ++pos_;
            const std::string_view identifier = text_.substr(begin, pos_ - begin);
            // "1.2.3-" and "1.2.3-a..b" have an empty identifier, while "1.2.3-_" names the stray
            // character instead.
            if (identifier.empty()) {
                if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != '+')
                    return fail("unexpected character " + shown(text_[pos_]) + " in " + std::string(what));
                return fail("empty identifier in " + std::string(what));
            }
            // "0" and "01a" are allowed, "01" is not. Build parts skip this test, so "+007" is
            // kept as written.
            if (numbers_checked && identifier.size() > 1 && identifier[0] == '0' &&
                std::ranges::all_of(identifier, is_digit))
                return fail("leading zero in a number of the " + std::string(what));
            if (pos_ < text_.size() && text_[pos_] == '.') {
                ++pos_;
                continue;
            }
            break;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The parts are views into the caller's text, which must outlive them. Text without a dot gives
// one part.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

// Numeric identifiers rank below the others. "9" is below "10" by length, and equal lengths
// compare digit by digit, so numbers too long for an integer still order correctly.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_number = std::ranges::all_of(a, is_digit);
    const bool b_number = std::ranges::all_of(b, is_digit);
    if (a_number && b_number) {  // no leading zeros: the longer number is the larger one
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a <=> b;
    }
    if (a_number != b_number)
        return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

}  // namespace

std::string Version::core_text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

Result<Version> parse_version(std::string_view text) { return Parser(text).version(); }

// The build part is not compared: 1.2.3+a and 1.2.3+b are equal here.
std::strong_ordering compare_precedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0)
        return c;
    if (auto c = a.minor <=> b.minor; c != 0)
        return c;
    if (auto c = a.patch <=> b.patch; c != 0)
        return c;
    // True orders above false, so the version without a pre-release part is the higher one:
    // 1.0.0-beta is below 1.0.0. Two without it are equal.
    if (a.pre.empty() || b.pre.empty())
        return a.pre.empty() <=> b.pre.empty();
    auto left = split_dots(a.pre), right = split_dots(b.pre);
    for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i)
        if (auto c = compare_identifier(left[i], right[i]); c != 0)
            return c;
    // With all shared identifiers equal, the longer list wins: alpha is below alpha.1.
    return left.size() <=> right.size();
}

}  // namespace orvane::desktop::updates
