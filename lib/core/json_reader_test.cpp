/*
 * Feeds JSON texts and values to json::parse, json::read and json::from_value, and compares the
 * decoded value or the exact wording of the error, position included. Two helpers turn a result
 * into one string, so a table can hold accepted and refused input side by side. Columns count
 * bytes consumed on the current line, so column 0 means nothing on it has been consumed yet.
 * Rewording a message, or raising an error one byte earlier or later, therefore breaks these
 * expectations.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

namespace json = orvane::core::json;

namespace {

// Accepted input comes back as "accepted: " plus its compact form, so text that wrongly parses
// shows up as a readable mismatch and error() is not called on a success. For example, `1e-400`
// gives "accepted: 0.0".
std::string parse_error(std::string_view text, json::ReadOptions options = {}) {
    auto value = json::parse(text, options);
    return value ? "accepted: " + json::compact(*value) : value.error().text;
}

// Unlike parse_error, this drops the value it read, so T needs no way back to text.
template <class T>
std::string read_error(std::string_view text) {
    auto value = json::read<T>(text);
    return value ? "accepted" : value.error().text;
}

TEST(JsonReader, RefusesMalformedTextWithItsPosition) {
    struct Case {
        std::string_view text, error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[nul", "EOF while parsing a value at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"trux", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"+1", "expected value at line 1 column 1"},
        {"1e400", "number out of range at line 1 column 5"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"\"\xC0\x80\"", "invalid unicode code point at line 1 column 2"},          // overlong
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},      // surrogate
        {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // above U+10FFFF
        {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 3"},          // cut short
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},                    // byte order mark
        {"\n\n  [1,\r\n  x]", "expected value at line 4 column 3"},
        {"{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10"},
        {"{\"x\":{\"b\":[],\n\"b\":{}}}", "duplicate field `b` at line 2 column 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonReader, DecodesStringsExactly) {
    // A decoded text may contain a NUL, so that row passes its length, 3; a view made from the
    // bare literal would stop at the NUL and be empty.
    struct Case {
        std::string_view text, decoded;
    } cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0000\u001f\u007F")", std::string_view("\0\x1f\x7f", 3)},
        {R"("\u00e9\u0416\u20AC")",
         "é"
         "Ж"
         "€"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},                             // a surrogate pair
        {"\"Привет \xF0\x9F\x98\x80 \x7F\"", "Привет \xF0\x9F\x98\x80 \x7F"},  // raw UTF-8 and DEL
    };
    for (const auto& c : cases) {
        auto value = json::read<std::string>(c.text);
        // Leaves the test before `*value` is used on a failed read. The streamed operands are
        // evaluated only on failure, so error() is not called on a success.
        ASSERT_TRUE(value) << c.text << ": " << value.error().text;
        EXPECT_EQ(*value, c.decoded) << c.text;
    }
}

// By default 127 open containers are accepted and the 128th is refused at its opening bracket,
// with arrays and objects sharing one count.
TEST(JsonReader, LimitsNestingDepth) {
    // Wraps `inner` in `depth` containers. An object level needs a key before its value, so it
    // opens with five bytes, `{"k":`, where an array level opens with one.
    auto nested = [](int depth, char open, std::string_view inner, char close) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += open == '[' ? "[" : "{\"k\":";
        s += inner;
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    EXPECT_TRUE(json::parse(nested(127, '[', "", ']')));
    EXPECT_EQ(parse_error(nested(128, '[', "", ']')), "recursion limit exceeded at line 1 column 128");
    // The inner `{}` is a level too: 126 wrappers plus one make 127, and 127 plus one make 128.
    EXPECT_TRUE(json::parse(nested(126, '{', "{}", '}')));
    // Compares the first 24 characters, the length of the message without its position.
    EXPECT_EQ(parse_error(nested(127, '{', "{}", '}')).substr(0, 24), "recursion limit exceeded");
    // A configured limit; skipped values count as much as read ones.
    EXPECT_TRUE(json::parse("[[1]]", {.max_depth = 2}));
    EXPECT_EQ(parse_error("[[[1]]]", {.max_depth = 2}), "recursion limit exceeded at line 1 column 3");
    struct Empty {};
    // The typed outer vector and the generic values inside it share one depth count. If generic
    // elements started again from zero, the error would come later than column 128.
    EXPECT_EQ(read_error<std::vector<nlohmann::json>>(nested(200, '[', "", ']')),
              "recursion limit exceeded at line 1 column 128");
}

// Reads each text as three integer types. A whole number outside the type's range is an "invalid
// value" quoted digit for digit, even past 64 bits. A number written with a fraction or an
// exponent is an "invalid type", even when it is whole, as `12.0` is, and it is quoted as a
// double: `1e2` becomes `100.0`. `-0` reads as 0 for unsigned types as well.
TEST(JsonReader, ReadsExactIntegers) {
    struct Case {
        std::string_view text, i64, u64, i32;
    } cases[] = {
        {"0", "0", "0", "0"},
        {"-0", "0", "0", "0"},
        {"9223372036854775807", "9223372036854775807", "9223372036854775807",
         "invalid value: integer `9223372036854775807`, expected i32 at line 1 column 19"},
        {"-9223372036854775808", "-9223372036854775808",
         "invalid value: integer `-9223372036854775808`, expected u64 at line 1 column 20",
         "invalid value: integer `-9223372036854775808`, expected i32 at line 1 column 20"},
        {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19",
         "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i32 at line 1 column 19"},
        {"-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 20",
         "invalid value: integer `-9223372036854775809`, expected u64 at line 1 column 20",
         "invalid value: integer `-9223372036854775809`, expected i32 at line 1 column 20"},
        {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 20",
         "18446744073709551615", "invalid value: integer `18446744073709551615`, expected i32 at line 1 column 20"},
        {"18446744073709551616", "invalid value: integer `18446744073709551616`, expected i64 at line 1 column 20",
         "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 20",
         "invalid value: integer `18446744073709551616`, expected i32 at line 1 column 20"},
        {"2147483647", "2147483647", "2147483647", "2147483647"},
        {"2147483648", "2147483648", "2147483648",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
        {"-2147483648", "-2147483648", "invalid value: integer `-2147483648`, expected u64 at line 1 column 11",
         "-2147483648"},
        {"-2147483649", "-2147483649", "invalid value: integer `-2147483649`, expected u64 at line 1 column 11",
         "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
        {"12.0", "invalid type: floating point `12.0`, expected i64 at line 1 column 4",
         "invalid type: floating point `12.0`, expected u64 at line 1 column 4",
         "invalid type: floating point `12.0`, expected i32 at line 1 column 4"},
        {"1e2", "invalid type: floating point `100.0`, expected i64 at line 1 column 3",
         "invalid type: floating point `100.0`, expected u64 at line 1 column 3",
         "invalid type: floating point `100.0`, expected i32 at line 1 column 3"},
        {"-1.5E-7", "invalid type: floating point `-1.5e-7`, expected i64 at line 1 column 7",
         "invalid type: floating point `-1.5e-7`, expected u64 at line 1 column 7",
         "invalid type: floating point `-1.5e-7`, expected i32 at line 1 column 7"},
        {"\"5\"", "invalid type: string \"5\", expected i64 at line 1 column 3",
         "invalid type: string \"5\", expected u64 at line 1 column 3",
         "invalid type: string \"5\", expected i32 at line 1 column 3"},
        {"null", "invalid type: null, expected i64 at line 1 column 4",
         "invalid type: null, expected u64 at line 1 column 4", "invalid type: null, expected i32 at line 1 column 4"},
    };
    // Generic, so that one lambda serves the results of all the integer types, giving the decimal
    // value or the error text.
    auto shown = [](auto result) { return result ? std::to_string(*result) : result.error().text; };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(json::read<std::int64_t>(c.text)), c.i64) << c.text;
        EXPECT_EQ(shown(json::read<std::uint64_t>(c.text)), c.u64) << c.text;
        EXPECT_EQ(shown(json::read<std::int32_t>(c.text)), c.i32) << c.text;
    }
    // 4294967296 is 2^32, one more than a u32 can hold.
    EXPECT_EQ(shown(json::read<std::uint32_t>("4294967296")),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
}

// A scalar is reported at its last byte, but a container is refused before its opening bracket is
// consumed: `{}` gives column 0 and ` [1]` gives column 1, the leading space. An optional names
// its inner type, so `5` is met with "expected a string" and no mention of null.
TEST(JsonReader, NamesWhatItFoundAndWhatItExpected) {
    struct Case {
        std::string error, expected;
    } cases[] = {
        {read_error<std::string>("null"), "invalid type: null, expected a string at line 1 column 4"},
        {read_error<std::string>(" 12"), "invalid type: integer `12`, expected a string at line 1 column 3"},
        {read_error<std::string>("true"), "invalid type: boolean `true`, expected a string at line 1 column 4"},
        {read_error<std::string>(" [1]"), "invalid type: sequence, expected a string at line 1 column 1"},
        {read_error<std::string>("{}"), "invalid type: map, expected a string at line 1 column 0"},
        {read_error<bool>("\"a\\\"\\n\\u0001\""),
         "invalid type: string \"a\\\"\\n\\u{1}\", expected a boolean at line 1 column 13"},
        {read_error<bool>("1"), "invalid type: integer `1`, expected a boolean at line 1 column 1"},
        {read_error<std::vector<std::string>>("{}"), "invalid type: map, expected a sequence at line 1 column 0"},
        {read_error<std::vector<std::string>>("[\"a\",2]"),
         "invalid type: integer `2`, expected a string at line 1 column 6"},
        {read_error<std::optional<std::string>>("5"),
         "invalid type: integer `5`, expected a string at line 1 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, c.expected);
}

// The range is judged on digits and exponent together. A 1 behind 400 fractional zeros is 1e-401,
// so `e500` brings it to 1e+99, while `e50` leaves it at 1e-351, which rounds to zero. Likewise 1
// followed by 400 zeros stays too large after `e-10`. Exponents that do not fit 64 bits must still
// end as overflow or zero according to their sign, and a negative zero keeps its sign.
TEST(JsonReader, NumbersBeyondADoubleAreRefusedWhenLargeAndZeroWhenSmall) {
    const std::string zeros(400, '0');
    struct Case {
        std::string text, read;
    } cases[] = {
        {"1e400", "number out of range at line 1 column 5"},
        {"-1.5E+400", "number out of range at line 1 column 9"},
        {"7e9223372036854775807", "number out of range at line 1 column 21"},
        {"7e99999999999999999999", "number out of range at line 1 column 22"},
        {"0.07e9223372036854775807", "number out of range at line 1 column 24"},
        {"1" + zeros + ".5", "number out of range at line 1 column 403"},
        {"1" + zeros + "e-10", "number out of range at line 1 column 405"},
        {"1e-400", "accepted: 0.0"},
        {"-1e-400", "accepted: -0.0"},
        {"7e-9223372036854775807", "accepted: 0.0"},
        {"7e-9223372036854775808", "accepted: 0.0"},
        {"0." + zeros + "1", "accepted: 0.0"},
        {"0." + zeros + "1e50", "accepted: 0.0"},
        {"-0." + zeros + "1E+9223372036854775807", "number out of range at line 1 column 425"},
        {"0." + zeros + "1e500", "accepted: 1e+99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_error(c.text), c.read) << c.text;
}

TEST(JsonReader, GenericValuesKeepEveryNumberAndSortKeys) {
    // The keys come in the order `b`, `a`, empty, and the expected output has them sorted with the
    // empty key first.
    auto value = json::parse(R"({"b":[-0,18446744073709551615,-9223372036854775808,1.5,1e2,true,null],"a":"x","":{}})");
    ASSERT_TRUE(value) << value.error().text;
    EXPECT_EQ(json::compact(*value),
              R"({"":{},"a":"x","b":[0,18446744073709551615,-9223372036854775808,1.5,100.0,true,null]})");
    // 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer, so it has to be held as
    // unsigned to stay exact.
    EXPECT_TRUE((*value)["b"][1].is_number_unsigned());
    EXPECT_TRUE((*value)["b"][2].is_number_integer());
    // Beyond 64 bits a whole number can only be held as a double.
    auto big = json::parse("-18446744073709551617");
    // A typed integer read refuses a number this large; the generic parse accepts it and gives up
    // exactness instead.
    ASSERT_TRUE(big);
    EXPECT_TRUE(big->is_number_float());
}

TEST(JsonReader, FromValueReadsWithoutPositions) {
    EXPECT_EQ(json::from_value<std::int32_t>(nlohmann::json(5)).value(), 5);
    // The argument is a JSON string holding the character 5, not text to be parsed. A value tree
    // has no lines or columns, so the message ends after the expected type.
    EXPECT_EQ(json::from_value<std::int32_t>(nlohmann::json("5")).error().text,
              "invalid type: string \"5\", expected i32");
}

}  // namespace
