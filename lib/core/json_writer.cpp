/*
 * Appends strings, numbers and nlohmann values as JSON text to a string the caller owns, without
 * clearing it. A generic value is walked recursively, and its leaves go through the same string
 * and number writers that callers can use directly, so both routes give the same text. The
 * indented form takes a second pass: the value is written compactly first, then that text is
 * re-spaced character by character without being parsed. No state outlives a call.
 */
#include "core/json_writer.hpp"

#include "core/json_text.hpp"
#include <charconv>
#include <cmath>

namespace orvane::core::json {

void write_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain text, ASCII or well-formed UTF-8, is copied in one piece.
        std::size_t run = i;
        // The run must end at a byte that needs an escape or begins an ill-formed part, because
        // the code below treats whatever stands at i as one of the two.
        i = detail::plain_run_end(text, i);
        out.append(text.data() + run, i - run);
        if (i >= text.size())
            break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the ill-formed part
            // The step is at least 1 for ill-formed input, so the loop advances. A cut-off E2 82
            // is skipped as two bytes and gives one U+FFFD.
            i += decode_utf8(text, i).length;
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

void write_integer(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room and ec needs no check.
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void write_unsigned(std::string& out, std::uint64_t value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void write_double(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    out += text;
    // to_chars writes 1.0 as "1", which would read back as an integer, so it becomes "1.0". A text
    // such as "1e+30" already shows that it is a float.
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

namespace {

// Recurses once per nesting level, so stack use grows with the depth of the value.
void write_value(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::object: {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            write_string(out, key);
            out += ':';
            write_value(out, item);
        }
        out += '}';
        return;
    }
    case nlohmann::json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first)
                out += ',';
            first = false;
            write_value(out, item);
        }
        out += ']';
        return;
    }
    case nlohmann::json::value_t::string: write_string(out, value.get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::number_integer: write_integer(out, value.get<std::int64_t>()); return;
    // Kept apart from the signed case: 18446744073709551615 does not fit std::int64_t and would
    // come out as a different number.
    case nlohmann::json::value_t::number_unsigned: write_unsigned(out, value.get<std::uint64_t>()); return;
    case nlohmann::json::value_t::number_float: write_double(out, value.get<double>()); return;
    default: out += "null"; return;  // null, and the binary and discarded kinds JSON text has not
    }
}

}  // namespace

void write_compact(std::string& out, const nlohmann::json& value) { write_value(out, value); }

std::string compact(const nlohmann::json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

std::string indented(const nlohmann::json& value) { return indent_compact(compact(value)); }

// Expects balanced brackets, since depth is turned into an unsigned count of spaces, and no white
// space between tokens, since any found would be copied through.
std::string indent_compact(std::string_view compact) {
    std::string out;
    out.reserve(compact.size() * 2);
    const auto newline = [&](int depth) {
        out += '\n';
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
    };
    int depth = 0;
    // Brackets, commas and colons inside a string are text, not layout. The escaped flag covers
    // one character after a backslash: \" leaves the string open, while in \\" the second
    // backslash clears the flag and the quote closes it.
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (in_string) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            out += c;
            break;
        case '{':
        case '[':
            out += c;
            // Taking the closing bracket here with ++i keeps its own case from running, so depth
            // stays unchanged.
            if (i + 1 < compact.size() && compact[i + 1] == (c == '{' ? '}' : ']'))
                out += compact[++i];  // an empty container stays on its line
            else
                newline(++depth);
            break;
        case '}':
        case ']':
            // Depth drops before the line break so that the bracket lines up with the line that
            // opened it.
            newline(--depth);
            out += c;
            break;
        case ',':
            out += c;
            newline(depth);
            break;
        case ':': out += ": "; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace orvane::core::json
