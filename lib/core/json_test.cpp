/*
 * Declares sample types with their JSON shapes, then reads text into them and writes the result
 * back as compact JSON. A json_shape overload describes how an enum, record or variant maps to
 * JSON, and the json::Of tag lets argument-dependent lookup find it in the namespace of the type.
 * The tables compare either the rewritten JSON or the exact error, so a row of accepted input
 * checks reader and writer together. Names and field order in the shapes are part of what is
 * tested.
 */
#include "core/json.hpp"

#include <gtest/gtest.h>

namespace json = orvane::core::json;

namespace shapes {

enum class Mode { read_only, workspace_write };
// Names are matched to enumerators by position, so reordering one list without the other would
// swap their meanings. Matching is case-sensitive: `Read_only` is an unknown variant.
constexpr auto json_shape(json::Of<Mode>) { return json::names<Mode>("read_only", "workspace_write"); }

struct Choice {
    std::string value, label;
};
// The first argument is the name that errors show, and it need not match the C++ type: a wrong
// value gives "expected struct FormChoice". With refuse_unknown, a stray key is an error that
// lists the accepted ones.
constexpr auto json_shape(json::Of<Choice>) {
    return json::record<Choice>("struct FormChoice", json::field("value", &Choice::value),
                                json::field("label", &Choice::label))
        .refuse_unknown();
}

// Member initializers do not make a key optional: `index` starts at 0, yet `{"size":1}` fails with
// a missing `index`.
struct Entry {
    std::uint64_t index = 0;
    std::string name;
    // Being optional, this key may be absent or null, and both read as none. It is written as
    // null, not left out.
    std::optional<std::int64_t> size;
    Mode mode = Mode::read_only;
    std::vector<Choice> choices;
};
// The order of the fields sets three things: the order of written keys, the meaning of positions
// in the array form, and which missing field is named first. Unknown keys are skipped because
// refuse_unknown is not called. The `defaulted` mark lets `choices` be absent and read as an empty
// vector.
constexpr auto json_shape(json::Of<Entry>) {
    using json::field;
    return json::record<Entry>("struct Entry", field("index", &Entry::index), field("name", &Entry::name),
                               field("size", &Entry::size), field("mode", &Entry::mode),
                               field("choices", &Entry::choices, json::defaulted));
}

struct List {};
struct Read {
    std::string path;
    std::uint64_t start = 0, lines = 0;
};
struct Done {
    std::string summary;
};
using Action = std::variant<List, Read, Done>;
// With no fields to list, the error for a stray key ends in "there are no fields".
constexpr auto json_shape(json::Of<List>) { return json::record<List>("struct variant Action::List").refuse_unknown(); }
constexpr auto json_shape(json::Of<Read>) {
    return json::record<Read>("struct variant Action::Read", json::field("path", &Read::path),
                              json::field("start", &Read::start), json::field("lines", &Read::lines))
        .refuse_unknown();
}
constexpr auto json_shape(json::Of<Done>) {
    return json::record<Done>("struct variant Action::Done", json::field("summary", &Done::summary)).refuse_unknown();
}
// The tag key `action` sits among the fields of the chosen record. The names after it follow the
// order of the variant's alternatives, so `list`, `read` and `done` must stay in step with List,
// Read and Done.
constexpr auto json_shape(json::Of<Action>) {
    return json::internally_tagged<Action>("internally tagged enum Action", "action", "list", "read", "done");
}

struct Ready {};
struct Delta {
    std::string text;
};
using Frame = std::variant<Ready, Delta, Entry>;
// A newtype stands for its one member, so a Delta is the bare string `"abc"` and not an object
// with a `text` key.
constexpr auto json_shape(json::Of<Delta>) { return json::newtype(&Delta::text); }
// Here the content has a key of its own, `value`, next to the tag `type`. Ready carries no data,
// so it is written as the tag alone, and `value` may then be absent or null.
constexpr auto json_shape(json::Of<Frame>) {
    return json::adjacently_tagged<Frame>("adjacently tagged enum Frame", "type", "value", "ready", "delta", "entry");
}

}  // namespace shapes

namespace {

using namespace shapes;

// Writes an accepted value back, which puts keys in declared order, drops skipped ones and spells
// out defaults. Expected text therefore often differs from the input.
template <class T>
std::string outcome(std::string_view text) {
    auto value = json::read<T>(text);
    return value ? json::compact(*value) : value.error().text;
}

// In the array form, trailing fields that may be absent can be left off: four elements are enough
// for an Entry, but two are not, since `mode` is required. A sixth element is refused as trailing
// characters. In the object form, a missing field is reported at the closing brace, and a repeated
// key is an error even when it is unknown and would be skipped.
TEST(JsonRecord, ReadsObjectsAndPositionalForm) {
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {R"({"name":"a","index":1,"size":-2,"mode":"workspace_write","choices":[{"value":"v","label":"l"}]})",
         R"({"index":1,"name":"a","size":-2,"mode":"workspace_write","choices":[{"value":"v","label":"l"}]})"},
        // Unknown keys are skipped whatever their value; absent optional and defaulted keys read as none.
        {R"({"index":1,"name":"a","mode":"read_only","x":{"y":[1,{"z":null}]},"size":null})",
         R"({"index":1,"name":"a","size":null,"mode":"read_only","choices":[]})"},
        {R"([1,"a",null,"read_only",[["v","l"]]])",
         R"({"index":1,"name":"a","size":null,"mode":"read_only","choices":[{"value":"v","label":"l"}]})"},
        {R"([1,"a",3,"read_only"])", R"({"index":1,"name":"a","size":3,"mode":"read_only","choices":[]})"},
        {R"([1,"a"])", "invalid length 2, expected struct Entry with 5 elements at line 1 column 7"},
        {R"([1,"a",3,"read_only",[],9])", "trailing characters at line 1 column 25"},
        {R"({"index":1,"mode":"read_only"})", "missing field `name` at line 1 column 30"},
        {R"({"size":1})", "missing field `index` at line 1 column 10"},
        {R"({"index":1,"name":"a","index":2})", "duplicate field `index` at line 1 column 29"},
        {R"({"x":1,"index":1,"x":2})", "duplicate field `x` at line 1 column 20"},
        {R"({"index":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 11"},
        {R"({"index":1,"name":null})", "invalid type: null, expected a string at line 1 column 22"},
        {R"({"index":1,"name":"a","mode":"Read_only"})",
         "unknown variant `Read_only`, expected `read_only` or `workspace_write` at line 1 column 40"},
        {R"({"index":1,"name":"a","mode":0})",
         "invalid type: integer `0`, expected variant identifier at line 1 column 30"},
        {R"({"index":1,"name":"a","mode":"read_only","choices":[{"value":"v","label":"l","x":1}]})",
         "unknown field `x`, expected `value` or `label` at line 1 column 80"},
        {R"({"index":1,"name":"a","mode":"read_only","choices":[{"label":"l"}]})",
         "missing field `value` at line 1 column 65"},
        {R"("entry")", "invalid type: string \"entry\", expected struct Entry at line 1 column 7"},
        {R"({"index":1,"name":"a","mode":"read_only"} x)", "trailing characters at line 1 column 43"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome<Entry>(c.text), c.outcome) << c.text;
}

// The tag may come after the fields it governs, as in `{"summary":"s","action":"done"}`. In the
// array form it comes first and is not counted: `["read","a",1]` has length 2 against the 3 fields
// of Read. Knowing the variant is not enough to succeed, as an object left open after its tag
// still fails at the end of input.
TEST(JsonRecord, ReadsInternallyTaggedVariants) {
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {R"({"action":"read","path":"a","start":1,"lines":5})", R"({"action":"read","path":"a","start":1,"lines":5})"},
        {R"({"summary":"s","action":"done"})", R"({"action":"done","summary":"s"})"},
        {R"(["read","a",0,0])", R"({"action":"read","path":"a","start":0,"lines":0})"},
        {R"({"action":"list"})", R"({"action":"list"})"},
        {R"({"action":"list","path":"a"})", "unknown field `path`, there are no fields at line 1 column 23"},
        {R"({"action":"read","path":"a","start":1})", "missing field `lines` at line 1 column 38"},
        {R"({"action":"read","path":"a","start":1,"lines":5,"x":0})",
         "unknown field `x`, expected one of `path`, `start`, `lines` at line 1 column 51"},
        {R"({"action":"read","path":"a","start":-1,"lines":5})",
         "invalid value: integer `-1`, expected u64 at line 1 column 38"},
        {R"({"action":"read","path":"a","start":1.5,"lines":5})",
         "invalid type: floating point `1.5`, expected u64 at line 1 column 39"},
        {R"({"action":"Done","summary":"s"})",
         "unknown variant `Done`, expected one of `list`, `read`, `done` at line 1 column 16"},
        {R"({"summary":"s"})", "missing field `action` at line 1 column 15"},
        {R"({"action":"done","action":"done","summary":"s"})", "duplicate field `action` at line 1 column 25"},
        {R"({"action":"done","summary":"s","summary":"t"})", "duplicate field `summary` at line 1 column 40"},
        {R"({"action":null})", "invalid type: null, expected variant identifier at line 1 column 14"},
        {R"("list")", "invalid type: string \"list\", expected internally tagged enum Action at line 1 column 6"},
        {R"(["read","a",1])",
         "invalid length 2, expected struct variant Action::Read with 3 elements at line 1 column 14"},
        {R"({"action":"done","summary":"s"} {})", "trailing characters at line 1 column 33"},
        {R"({"summary":"s","action":"done")", "EOF while parsing an object at line 1 column 30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome<Action>(c.text), c.outcome) << c.text;
}

// Content that precedes its tag is checked once the type is known, yet errors keep their place in
// the text: `{"value":{"index":1},"type":"entry"}` reports the missing `name` at column 20, the
// inner closing brace. Keys other than the tag and the content, such as `id`, are skipped, but a
// repeated `type` or `value` is refused.
TEST(JsonRecord, ReadsAdjacentlyTaggedVariants) {
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {R"({"type":"delta","value":"abc"})", R"({"type":"delta","value":"abc"})"},
        {R"({"value":"abc","type":"delta"})", R"({"type":"delta","value":"abc"})"},
        {R"({"id":7,"value":"abc","x":[1],"type":"delta"})", R"({"type":"delta","value":"abc"})"},
        {R"({"type":"ready"})", R"({"type":"ready"})"},
        {R"({"type":"ready","value":null})", R"({"type":"ready"})"},
        {R"(["delta","abc"])", R"({"type":"delta","value":"abc"})"},
        {R"({"type":"entry","value":{"index":1,"name":"n","mode":"read_only"}})",
         R"({"type":"entry","value":{"index":1,"name":"n","size":null,"mode":"read_only","choices":[]}})"},
        {R"({"value":{"index":1},"type":"entry"})", "missing field `name` at line 1 column 20"},
        {R"({"type":"ready","value":"x"})", "invalid type: string \"x\", expected null at line 1 column 27"},
        {R"({"type":"delta"})", "missing field `value` at line 1 column 16"},
        {R"({"type":"delta","value":5})", "invalid type: integer `5`, expected a string at line 1 column 25"},
        {R"({"value":"a"})", "missing field `type` at line 1 column 13"},
        {R"({"type":"Delta","value":"a"})",
         "unknown variant `Delta`, expected one of `ready`, `delta`, `entry` at line 1 column 15"},
        {R"({"type":"delta","value":"a","value":"b"})", "duplicate field `value` at line 1 column 35"},
        {R"({"type":"delta","type":"delta","value":"a"})", "duplicate field `type` at line 1 column 22"},
        {"5", "invalid type: integer `5`, expected adjacently tagged enum Frame at line 1 column 1"},
        {R"({"type":"delta","value":"a"}x)", "trailing characters at line 1 column 29"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome<Frame>(c.text), c.outcome) << c.text;
}

TEST(JsonRecord, WritesDeclaredOrderAndNames) {
    // Covers an escaped newline, Cyrillic text written unescaped, and an empty optional.
    Entry entry{7, "Ж\n", std::nullopt, Mode::workspace_write, {{"a", "b"}}};
    EXPECT_EQ(json::compact(entry),
              R"({"index":7,"name":"Ж\n","size":null,"mode":"workspace_write","choices":[{"value":"a","label":"b"}]})");
    EXPECT_EQ(json::name_of(Mode::read_only), "read_only");
    EXPECT_EQ(json::to_value(entry)["mode"], "workspace_write");
    // Goes through a value tree with no text in between. Comparing compact forms spares Entry an
    // equality operator.
    auto read_back = json::from_value<Entry>(json::to_value(entry));
    ASSERT_TRUE(read_back);
    EXPECT_EQ(json::compact(*read_back), json::compact(entry));
    // The nested braces build the object `{"index":"1"}`. The wrong type is reported although
    // `name` is missing too, because missing fields are noticed after the present ones are read.
    EXPECT_EQ(json::from_value<Entry>(nlohmann::json{{"index", "1"}}).error().text,
              "invalid type: string \"1\", expected u64");
}

// A map takes its keys from the input and comes out sorted, so `b` before `a` is written back as
// `a` first. Its records may use the array form, as `["2","y"]` does, but the map itself may not.
// Repeating a key is an error even when both values are equal.
TEST(JsonRecord, ReadsMapsOfRecordsAndSmallUnsignedNumbers) {
    using Choices = std::map<std::string, Choice>;
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {R"({"b":{"value":"1","label":"x"},"a":["2","y"]})",
         R"({"a":{"value":"2","label":"y"},"b":{"value":"1","label":"x"}})"},
        {"{}", "{}"},
        {R"({"a":{"value":"1","label":"x"},"a":{"value":"1","label":"x"}})", "duplicate field `a` at line 1 column 34"},
        {R"({"a":{"value":"1","label":"x","extra":0}})",
         "unknown field `extra`, expected `value` or `label` at line 1 column 37"},
        {R"({"a":5})", "invalid type: integer `5`, expected struct FormChoice at line 1 column 6"},
        {R"([{"value":"1","label":"x"}])", "invalid type: sequence, expected a map at line 1 column 0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome<Choices>(c.text), c.outcome) << c.text;

    // An 8-bit value must be written as a number and not as a character: 255 is the largest
    // accepted and 256 is out of range.
    struct Number {
        std::string_view text, outcome;
    } numbers[] = {
        {"0", "0"},
        {"255", "255"},
        {"256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
        {"-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"1.0", "invalid type: floating point `1.0`, expected u8 at line 1 column 3"},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(outcome<std::uint8_t>(n.text), n.outcome) << n.text;
}

// Input that an error names is cut to its first 80 bytes at a character boundary ("€" is
// three bytes, so 26 of them), whatever the size of what was sent.
TEST(JsonRecord, ErrorsQuoteOnlyTheStartOfLongInput) {
    // Appends whole copies until at least `bytes` is reached, so it can overshoot: 78 bytes of "€"
    // are exactly 26 copies, while ten million become 10,000,002.
    auto repeat = [](std::string_view part, std::size_t bytes) {
        std::string out;
        while (out.size() < bytes)
            out += part;
        return out;
    };
    const std::string euros = repeat("€", 10'000'000), digits = repeat("1234567890", 10'000'000);
    // The 27th "€" would occupy bytes 79 to 81 and cross the limit, so the text is cut at 78.
    // Digits are one byte long and fill all 80. A minus sign counts as well, which is why the
    // negative case keeps 79 digits.
    const std::string head = repeat("€", 78), digits_head = digits.substr(0, 80);
    struct Case {
        std::string text, error;
    } cases[] = {
        {R"({"index":")" + euros + R"("})", "invalid type: string \"" + head + "…\", expected u64"},
        {R"({"index":1,"name":)" + digits + "}", "invalid type: integer `" + digits_head + "…`, expected a string"},
        {R"({"index":-)" + digits + "}", "invalid value: integer `-" + digits.substr(0, 79) + "…`, expected u64"},
        {R"({"index":1,"name":"a","mode":")" + euros + R"("})",
         "unknown variant `" + head + "…`, expected `read_only` or `workspace_write`"},
        {R"({"index":1,"name":"a","mode":"read_only","choices":[{"value":"v",")" + euros + R"(":1}]})",
         "unknown field `" + head + "…`, expected `value` or `label`"},
        {R"({")" + euros + R"(":1,"index":1,")" + euros + R"(":2})", "duplicate field `" + head + "…`"},
        // Input that fits is named whole.
        {R"({"index":")" + repeat("€", 78) + R"("})", "invalid type: string \"" + head + "\", expected u64"},
    };
    for (const auto& c : cases) {
        const std::string error = outcome<Entry>(c.text);
        // Drops the position, whose column would run into the millions here. If " at line" is not
        // found, substr keeps the whole string, so an unexpected success still fails the
        // comparison.
        EXPECT_EQ(error.substr(0, error.find(" at line")), c.error);
    }
}

}  // namespace
