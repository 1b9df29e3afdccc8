/*
 * Turns JSON text into typed values by moving one position forward through a borrowed view, with
 * no token list or tree built first. A value reader skips white space, picks a branch from the
 * first byte and consumes just that value, leaving the position right behind it. Containers are
 * read in steps: opening one raises the depth and sets first_, the step functions handle commas,
 * and the closing bracket undoes the depth. Failures travel up as returned errors whose line and
 * column are worked out from the position only when the error is made. A failed read does not
 * restore the position, so a caller that wants to try again must have taken a mark beforehand.
 */
#include "core/json_reader.hpp"

#include "core/json_text.hpp"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvane::core::json {
namespace {

// Gives an Error the form that converts to a Result of whatever value type the calling function
// returns. That is why callers pass on `kind.error()` through this instead of returning `kind`
// itself, whose value type usually differs.
std::unexpected<Error> err(Error e) { return std::unexpected(std::move(e)); }

// Takes an int so that the -1 which peek_byte gives at the end of the text can be passed in
// directly and simply counts as no digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Input that an error text repeats (a value, a key, a name) is cut to its first
// kQuotedBytes, at a character boundary, with "…" where it was cut: a 10 MB string in a
// wrongly typed argument must not come back as a 10 MB error.
constexpr std::size_t kQuotedBytes = 80;

std::string quoted_part(std::string_view s) {
    if (s.size() <= kQuotedBytes)
        return std::string(s);
    // s[cut] is the first byte to be dropped, and it exists because the string is longer than the
    // limit. While it is a UTF-8 continuation byte (10xxxxxx) the cut would split a character, so
    // it moves back. With a three-byte character in bytes 79 to 81, the cut goes from 80 to 79 and
    // the whole character is left out.
    std::size_t cut = kQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(s.substr(0, cut)) + "…";
}

// A string as error texts quote it: in double quotes, with quotes, backslashes and control
// characters escaped so that the message stays one readable line.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    // The text is cut before it is escaped, so an escape is never split, though the result can be
    // longer than kQuotedBytes. The loop variable is unsigned so that bytes of multi-byte
    // characters compare above 0x20 and are copied unchanged instead of being taken for control
    // characters.
    for (unsigned char c : quoted_part(s)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, c, 16);
                out += "\\u{";
                out.append(buf, end);
                out += '}';
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The shortest text that reads back as `d`, always with a fraction or an exponent.
std::string float_text(double d) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, end);
    // to_chars writes exponents with a sign and at least two digits. The plus sign and leading
    // zeros are dropped and a minus is put back: "1e+21" becomes "1e21" and "1e-07" becomes
    // "1e-7".
    if (auto e = s.find('e'); e != std::string::npos) {
        std::string exponent = s.substr(e + 1);
        bool negative = exponent[0] == '-';
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        s = s.substr(0, e) + (negative ? "e-" : "e") + exponent;
    } else if (s.find('.') == std::string::npos && s.find_first_of("ni") == std::string::npos) {
        // A whole value such as 3 prints as "3", which would look like an integer in a message
        // about a floating point value, so it becomes "3.0". The search for 'n' or 'i' in the
        // condition keeps "inf" and "nan" as they are.
        s += ".0";
    }
    return s;
}

// The last branch answers for any type not tested before it, so a further integer type needs its
// own branch here as well as an instantiation below.
template <class Int>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<Int, std::int64_t>)
        return "i64";
    else if constexpr (std::is_same_v<Int, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<Int, std::int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<Int, std::uint32_t>)
        return "u32";
    else
        return "u8";
}

// The magnitude of an integral number text ("-12" -> 12); nullopt beyond 64 bits.
std::optional<std::uint64_t> magnitude(std::string_view text) {
    // The text must not be empty. Number texts from number() meet this, since they hold at least
    // one digit.
    if (text.front() == '-')
        text.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks matter: the error code catches a value beyond 64 bits, and the end pointer
    // catches text that is not digits to its end.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

// An empty list gives an empty string, so the callers that build messages test for that case first
// and word it differently.
std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() >= 3)
        out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += names.size() == 2 ? " or " : ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

// Only a view of the text is kept, and number texts are views into it too, so the text has to
// outlive the reader.
Reader::Reader(std::string_view text, ReadOptions options) : text_(text), options_(options) {}

// `index` counts the bytes before the place of the fault: the column is the number of bytes
// from the start of its line up to and including the fault's byte.
Error Reader::error_at(std::size_t index, std::string_view message) const {
    std::string text(message);
    if (options_.positions) {
        // At the end of the input peek_error passes an index one past the size. Clamping it makes
        // the error point at the last byte of the text.
        index = std::min(index, text_.size());
        std::string_view head = text_.substr(0, index);
        std::size_t line_start = head.rfind('\n');
        line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
        auto line = 1 + std::count(head.begin(), head.begin() + line_start, '\n');
        text += " at line " + std::to_string(line) + " column " + std::to_string(index - line_start);
    }
    return Error{std::move(text)};
}

Error Reader::error(std::string_view message) const { return error_at(pos_, message); }
Error Reader::peek_error(std::string_view message) const { return error_at(pos_ + 1, message); }

// Reported at the current position, since an absent key has no place of its own. The key is
// repeated in full, while the two errors below shorten theirs because it comes from the input.
Error Reader::missing_field(std::string_view key) const { return error("missing field `" + std::string(key) + "`"); }

// Uses key_end_, which the next call of next_key overwrites, even one for a nested object. To
// point at the right key, this and unknown_field must be called before the key's value is read.
Error Reader::duplicate_field(std::string_view key) const {
    return error_at(key_end_, "duplicate field `" + quoted_part(key) + "`");
}

Error Reader::unknown_field(std::string_view key, std::span<const std::string_view> expected) const {
    std::string text = "unknown field `" + quoted_part(key) + "`, ";
    text += expected.empty() ? "there are no fields" : "expected " + one_of(expected);
    return error_at(key_end_, text);
}

Error Reader::invalid_length(std::size_t length, std::string_view expected) const {
    return error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// The three fields belong together: going back to a position without its depth would make the
// nesting count wrong, and without first_ the next step would expect a comma where none belongs,
// or the reverse. key_end_ is not restored, as next_key sets it again.
void Reader::rewind(Mark mark) {
    pos_ = mark.pos;
    depth_ = mark.depth;
    first_ = mark.first;
}

Result<Kind> Reader::peek() {
    // The skipped white space stays skipped, so after a success pos_ is on the first byte of the
    // value. literal, string_into and number rely on this.
    skip_space();
    int c = peek_byte();
    switch (c) {
    case -1: return err(peek_error("EOF while parsing a value"));
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default:
        if (c == '-' || is_digit(c))
            return Kind::number;
        return err(peek_error("expected value"));
    }
}

// At the first byte of `word`.
Result<void> Reader::literal(std::string_view word) {
    // The first byte was already matched by the caller through peek, so only the rest is compared.
    // A wrong byte is consumed before the error is made, which puts the column on that byte. What
    // follows the word is not examined: in "nullx" the x is left for the next step to refuse.
    ++pos_;
    for (char expected : word.substr(1)) {
        if (pos_ >= text_.size())
            return err(error("EOF while parsing a value"));
        if (text_[pos_++] != expected)
            return err(error("expected ident"));
    }
    return {};
}

Result<bool> Reader::null() {
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    if (*kind != Kind::null)
        return false;
    if (auto r = literal("null"); !r)
        return err(r.error());
    return true;
}

Result<bool> Reader::boolean() {
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    if (*kind != Kind::boolean)
        return err(invalid_type("a boolean"));
    // The first byte alone decides between the two words, and literal then checks the rest, so
    // "trux" fails there.
    bool value = peek_byte() == 't';
    if (auto r = literal(value ? "true" : "false"); !r)
        return err(r.error());
    return value;
}

Result<std::string> Reader::string(std::string_view expected) {
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    if (*kind != Kind::string)
        return err(invalid_type(expected));
    std::string out;
    if (auto r = string_into(out); !r)
        return err(r.error());
    return out;
}

// At the opening quote. The room for the whole string is reserved first: decoding never
// lengthens it, so the text is never moved, and a secret read here leaves no stray copies.
Result<void> Reader::string_into(std::string& out) {
    ++pos_;
    std::size_t end = pos_;
    // A backslash skips the byte after it, so an escaped quote does not end the scan. If the
    // backslash is the last byte of the text, end goes one past the size, which the min below
    // corrects.
    while (end < text_.size() && text_[end] != '"')
        end += text_[end] == '\\' ? 2 : 1;
    out.reserve(out.size() + std::min(end, text_.size()) - pos_);
    for (;;) {
        // Plain text, ASCII or well-formed UTF-8, is taken over in one piece.
        std::size_t run = pos_;
        pos_ = detail::plain_run_end(text_, pos_);
        out.append(text_.data() + run, pos_ - run);
        if (pos_ >= text_.size())
            return err(error("EOF while parsing a string"));
        auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            ++pos_;
            return {};
        }
        if (c == '\\') {
            ++pos_;
            if (auto r = escape_into(out); !r)
                return r;
        } else if (c < 0x20) {
            ++pos_;
            return err(error("control character (\\u0000-\\u001F) found while parsing a string"));
        } else {
            // Moves past the bad sequence so that the column refers to it. The min keeps pos_
            // inside the text when the sequence is broken off by the end of the input.
            pos_ = std::min(pos_ + decode_utf8(text_, pos_).length, text_.size());
            return err(error("invalid unicode code point"));
        }
    }
}

// After the backslash.
Result<void> Reader::escape_into(std::string& out) {
    if (pos_ >= text_.size())
        return err(error("EOF while parsing a string"));
    switch (text_[pos_++]) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return err(error("invalid escape"));
    }
    auto unit = hex4();
    if (!unit)
        return err(unit.error());
    std::uint32_t cp = *unit;
    // A trailing half can only be read right after a leading one, below. Met here it has no
    // partner and no code point.
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return err(error("lone trailing surrogate in hex escape"));
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (pos_ >= text_.size())
            return err(error("EOF while parsing a string"));
        // pos_ is below the size here, so substr cannot throw. With a single byte left it returns
        // one character, which differs from the two expected and is refused.
        if (text_.substr(pos_, 2) != "\\u")
            return err(error("lone leading surrogate in hex escape"));
        pos_ += 2;
        auto low = hex4();
        if (!low)
            return err(low.error());
        if (*low < 0xDC00 || *low > 0xDFFF)
            return err(error("lone leading surrogate in hex escape"));
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(cp));
    return {};
}

// Reads exactly four digits in either case. A faulty character is consumed first, so the error
// column is on it.
Result<std::uint32_t> Reader::hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= text_.size())
            return err(error("EOF while parsing a string"));
        char c = text_[pos_++];
        int digit = is_digit(c)              ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0)
            return err(error("invalid escape"));
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// At the first byte of a number ('-' or a digit).
Result<Reader::Number> Reader::number() {
    // The number is only delimited here and returned as a view. Conversion is left to the caller,
    // which knows whether an exact integer or a double is wanted. Scanning stops at the first byte
    // that cannot continue the number, and that byte is left for the next step.
    std::size_t start = pos_;
    if (peek_byte() == '-')
        ++pos_;
    if (pos_ >= text_.size())
        return err(error("EOF while parsing a value"));
    char first = text_[pos_++];
    // A leading zero must stand alone: "0" and "0.5" pass, "01" is refused at the 1.
    if (first == '0') {
        if (is_digit(peek_byte()))
            return err(peek_error("invalid number"));
    } else if (is_digit(first)) {
        while (is_digit(peek_byte()))
            ++pos_;
    } else {
        return err(error("invalid number"));
    }
    bool integral = true;
    if (peek_byte() == '.') {
        ++pos_;
        // An exponent clears this flag as well, so 1e3 is not integral although its value is
        // whole.
        integral = false;
        if (!is_digit(peek_byte()))
            return err(peek_error(pos_ >= text_.size() ? "EOF while parsing a value" : "invalid number"));
        while (is_digit(peek_byte()))
            ++pos_;
    }
    if (peek_byte() == 'e' || peek_byte() == 'E') {
        ++pos_;
        integral = false;
        if (peek_byte() == '+' || peek_byte() == '-')
            ++pos_;
        if (pos_ >= text_.size())
            return err(error("EOF while parsing a value"));
        if (!is_digit(text_[pos_++]))
            return err(error("invalid number"));
        while (is_digit(peek_byte()))
            ++pos_;
    }
    return Number{text_.substr(start, pos_ - start), integral};
}

// The value of a number with a fraction or an exponent. One too large for a double is refused;
// one too small reads as zero.
static Result<double> float_value(std::string_view text, const Reader& in) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // number() has already checked the grammar, so out of range is the one failure left to handle.
    // from_chars then leaves value unset and does not say in which direction the range was left,
    // which the rest of the function finds out from the text.
    if (ec != std::errc::result_out_of_range)
        return value;
    // Overflow or underflow: the decimal exponent of the first significant digit tells them
    // apart (out of range happens only far beyond +-300). `scale` is that exponent plus one,
    // from the digits alone: 3 for 123.4, -2 for 0.004.
    bool negative = text.front() == '-';
    std::size_t e = text.find_first_of("eE");
    // The mantissa without its sign. When there is an exponent, e counts from the start of the
    // text, so the length is one less if a minus was removed.
    std::string_view mantissa = text.substr(negative ? 1 : 0, e == std::string_view::npos ? e : e - (negative ? 1 : 0));
    std::size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    long long scale = static_cast<long long>(whole.size());
    if (whole == "0") {
        std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
        std::size_t first = fraction.find_first_not_of('0');
        // With no digit but zeros the value is zero whatever the exponent says, so 0.0e999 must
        // not count as too large.
        if (first == std::string_view::npos)
            return negative ? -0.0 : 0.0;
        scale = -static_cast<long long>(first);
    }
    bool too_large = scale > 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        bool down = digits.front() == '-';
        if (digits.front() == '-' || digits.front() == '+')
            digits.remove_prefix(1);
        // An exponent past 64 bits saturates; it is only compared with the scale, never added
        // to it, so no sum can wrap.
        long long exponent = std::numeric_limits<long long>::max();
        std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        // The test is whether scale plus the signed exponent is above zero, rearranged to avoid
        // the sum. For 1e400 scale is 1 and 400 > -1, so it is too large; for 1e-400, 400 < 1 is
        // false, so it reads as zero.
        too_large = down ? exponent < scale : exponent > -scale;
    }
    if (too_large)
        return err(in.error("number out of range"));
    return negative ? -0.0 : 0.0;
}

// Scalars are consumed, so an error made afterwards points at their last byte. Arrays and objects
// are only named, with pos_ left on the opening bracket, and their content is not checked.
Result<std::string> Reader::describe_next() {
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    switch (*kind) {
    case Kind::null:
        if (auto r = literal("null"); !r)
            return err(r.error());
        return std::string("null");
    case Kind::boolean: {
        bool value = peek_byte() == 't';
        if (auto r = literal(value ? "true" : "false"); !r)
            return err(r.error());
        return std::string(value ? "boolean `true`" : "boolean `false`");
    }
    case Kind::number: {
        auto n = number();
        if (!n)
            return err(n.error());
        if (n->integral)
            return "integer `" + quoted_part(n->text) + "`";
        auto value = float_value(n->text, *this);
        if (!value)
            return err(value.error());
        return "floating point `" + float_text(*value) + "`";
    }
    case Kind::string: {
        std::string s;
        if (auto r = string_into(s); !r)
            return err(r.error());
        return "string " + debug_quoted(s);
    }
    case Kind::array: return std::string("sequence");
    case Kind::object: return std::string("map");
    }
    return std::string();
}

Error Reader::invalid_type(std::string_view expected) {
    auto found = describe_next();
    // A value that is itself malformed gives its own syntax error instead of the type error: where
    // a string is expected, "nul" reports the end of the input.
    if (!found)
        return found.error();
    return error("invalid type: " + *found + ", expected " + std::string(expected));
}

template <class Int>
Result<Int> Reader::integer() {
    constexpr std::string_view name = integer_name<Int>();
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    if (*kind != Kind::number)
        return err(invalid_type(name));
    auto n = number();
    if (!n)
        return err(n.error());
    // Whole values in this notation are refused too: for an i64, 1e3 gives "invalid type: floating
    // point `1000.0`, expected i64". A number too large even for a double reports that first.
    if (!n->integral) {
        auto value = float_value(n->text, *this);
        if (!value)
            return err(value.error());
        return err(error("invalid type: floating point `" + float_text(*value) + "`, expected " + std::string(name)));
    }
    bool negative = n->text.front() == '-';
    auto mag = magnitude(n->text);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    if (mag && !negative && *mag <= max)
        return static_cast<Int>(*mag);
    // "-0" is accepted for unsigned types as well. It has to be handled before the signed branch,
    // where *mag - 1 would wrap around for zero.
    if (mag && negative && *mag == 0)
        return Int{0};
    // A signed type reaches one further below zero than above. Negating *mag - 1 and then
    // subtracting 1 keeps each step in range: for -9223372036854775808 the magnitude does not fit
    // an int64_t, but one less does. Unsigned types go straight to the error for negative numbers.
    if constexpr (std::is_signed_v<Int>) {
        if (mag && negative && *mag <= max + 1)
            return static_cast<Int>(-static_cast<std::int64_t>(*mag - 1) - 1);
    }
    return err(error("invalid value: integer `" + quoted_part(n->text) + "`, expected " + std::string(name)));
}

// The template body is visible only here, so these instantiations are what other source files link
// against. The list has to match the extern declarations in the header.
template Result<std::int64_t> Reader::integer<std::int64_t>();
template Result<std::uint64_t> Reader::integer<std::uint64_t>();
template Result<std::int32_t> Reader::integer<std::int32_t>();
template Result<std::uint32_t> Reader::integer<std::uint32_t>();
template Result<std::uint8_t> Reader::integer<std::uint8_t>();

Result<void> Reader::enter(char open, std::string_view expected) {
    skip_space();
    int c = peek_byte();
    if (c == -1)
        return err(peek_error("EOF while parsing a value"));
    if (c != open)
        return err(invalid_type(expected));
    // depth_ counts the containers already open, so with max_depth 127 the 127th is entered at
    // depth 126 and the next is refused. The check comes before the bracket is consumed. It also
    // bounds the recursion of skip and value.
    if (depth_ >= options_.max_depth)
        return err(peek_error("recursion limit exceeded"));
    ++pos_;
    ++depth_;
    first_ = true;
    return {};
}

// One flag is enough for all levels, because a container can only close after its parent has
// handed it out, so the parent's flag is known to be false.
void Reader::leave() {
    ++pos_;
    --depth_;
    first_ = false;  // back in the parent, which has yielded this container
}

Result<void> Reader::begin_object(std::string_view expected) { return enter('{', expected); }
Result<void> Reader::begin_array(std::string_view expected) { return enter('[', expected); }

Result<std::optional<std::string>> Reader::next_key() {
    skip_space();
    int c = peek_byte();
    if (c == -1)
        return err(peek_error("EOF while parsing an object"));
    // Tested before any comma handling, so it covers both an empty object and the end after a
    // value. A brace that follows a comma is caught separately below as a trailing comma.
    if (c == '}') {
        leave();
        return std::nullopt;
    }
    if (first_) {
        first_ = false;
    } else if (c == ',') {
        ++pos_;
        skip_space();
        c = peek_byte();
        if (c == '}')
            return err(peek_error("trailing comma"));
        if (c == -1)
            return err(peek_error("EOF while parsing a value"));
    } else {
        return err(peek_error("expected `,` or `}`"));
    }
    if (c != '"')
        return err(peek_error("key must be a string"));
    std::string key;
    if (auto r = string_into(key); !r)
        return err(r.error());
    // Taken right after the closing quote, before the colon is looked for, so that later key
    // errors point at the key itself.
    key_end_ = pos_;
    skip_space();
    c = peek_byte();
    if (c == -1)
        return err(peek_error("EOF while parsing an object"));
    if (c != ':')
        return err(peek_error("expected `:`"));
    // The position is left just behind the colon. The caller must now read or skip one value;
    // calling next_key again straight away would find that value where a comma or brace belongs.
    ++pos_;
    return key;
}

Result<bool> Reader::next_element() {
    skip_space();
    int c = peek_byte();
    if (c == -1)
        return err(peek_error("EOF while parsing a list"));
    if (c == ']') {
        leave();
        return false;
    }
    // The first element needs no comma, and its first byte is not checked here. In "[,1]" this
    // answers true, and the value reader then reports "expected value" at the comma.
    if (first_) {
        first_ = false;
        return true;
    }
    if (c != ',')
        return err(peek_error("expected `,` or `]`"));
    ++pos_;
    skip_space();
    c = peek_byte();
    if (c == ']')
        return err(peek_error("trailing comma"));
    if (c == -1)
        return err(peek_error("EOF while parsing a value"));
    return true;
}

Result<void> Reader::skip() {
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    switch (*kind) {
    case Kind::null: return literal("null");
    case Kind::boolean: return literal(peek_byte() == 't' ? "true" : "false");
    case Kind::number: {
        auto n = number();
        if (!n)
            return err(n.error());
        return {};
    }
    case Kind::string: {
        // The string is decoded and thrown away so that bad escapes and invalid UTF-8 are found in
        // skipped values too.
        std::string ignored;
        return string_into(ignored);
    }
    case Kind::array: {
        if (auto r = begin_array("a sequence"); !r)
            return r;
        for (;;) {
            auto more = next_element();
            if (!more)
                return err(more.error());
            if (!*more)
                return {};
            if (auto r = skip(); !r)
                return r;
        }
    }
    case Kind::object: {
        if (auto r = begin_object("a map"); !r)
            return r;
        for (;;) {
            auto key = next_key();
            if (!key)
                return err(key.error());
            if (!*key)
                return {};
            if (auto r = skip(); !r)
                return r;
        }
    }
    }
    return {};
}

// Picks the narrowest exact form: unsigned for whole numbers from zero up, signed for negative
// ones down to -9223372036854775808. A whole number outside 64 bits is not an error here but
// becomes a double, so 18446744073709551616 loses exactness.
Result<nlohmann::json> Reader::number_value(const Number& n) {
    if (n.integral) {
        auto mag = magnitude(n.text);
        bool negative = n.text.front() == '-';
        if (mag && !negative)
            return nlohmann::json(*mag);
        // Only negative numbers get here with a magnitude. Zero is separate because "-0" would
        // make *mag - 1 wrap, and the subtraction in two steps reaches the lowest int64_t without
        // overflow.
        if (mag && *mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
            return nlohmann::json(*mag == 0 ? std::int64_t{0} : -static_cast<std::int64_t>(*mag - 1) - 1);
    }
    auto value = float_value(n.text, *this);
    if (!value)
        return err(value.error());
    return nlohmann::json(*value);
}

Result<nlohmann::json> Reader::value() {
    auto kind = peek();
    if (!kind)
        return err(kind.error());
    switch (*kind) {
    case Kind::null:
        if (auto r = literal("null"); !r)
            return err(r.error());
        return nlohmann::json(nullptr);
    case Kind::boolean: {
        auto b = boolean();
        if (!b)
            return err(b.error());
        return nlohmann::json(*b);
    }
    case Kind::number: {
        auto n = number();
        if (!n)
            return err(n.error());
        return number_value(*n);
    }
    case Kind::string: {
        auto s = string();
        if (!s)
            return err(s.error());
        return nlohmann::json(std::move(*s));
    }
    case Kind::array: {
        if (auto r = begin_array("a sequence"); !r)
            return err(r.error());
        auto out = nlohmann::json::array();
        for (;;) {
            auto more = next_element();
            if (!more)
                return err(more.error());
            if (!*more)
                return out;
            auto item = value();
            if (!item)
                return item;
            out.push_back(std::move(*item));
        }
    }
    case Kind::object: {
        if (auto r = begin_object("a map"); !r)
            return err(r.error());
        auto out = nlohmann::json::object();
        for (;;) {
            auto key = next_key();
            if (!key)
                return err(key.error());
            if (!*key)
                return out;
            // Checked before the value is read, while key_end_ still belongs to this key. Without
            // the check, emplace would silently keep the first value and drop the second.
            if (out.contains(**key))
                return err(duplicate_field(**key));
            auto item = value();
            if (!item)
                return item;
            out.emplace(std::move(**key), std::move(*item));
        }
    }
    }
    return nlohmann::json();
}

Result<std::size_t> Reader::variant(std::span<const std::string_view> names) {
    auto name = string("variant identifier");
    if (!name)
        return err(name.error());
    // The first match wins and its index is the answer, so the caller's order of names carries the
    // meaning. By then the string is consumed, and an unknown name is reported at its closing
    // quote.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == *name)
            return i;
    std::string text = "unknown variant `" + quoted_part(*name) + "`, ";
    text += names.empty() ? "there are no variants" : "expected " + one_of(names);
    return err(error(text));
}

// The value readers stop right behind their value, so text such as "1 2" is refused only if this
// is called after the last read.
Result<void> Reader::finish() {
    skip_space();
    if (pos_ < text_.size())
        return err(peek_error("trailing characters"));
    return {};
}

}  // namespace orvane::core::json
