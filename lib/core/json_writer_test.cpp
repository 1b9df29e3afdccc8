/*
 * Compares whole output texts for string escapes, for the layout of generic values and for a set
 * of oracle cases. The first two tests spell out what they expect. The last one parses each oracle
 * input before writing it, so it depends on the parser as well as on both layouts.
 */
#include "core/json.hpp"

#include "support/json_oracle.hpp"
#include <gtest/gtest.h>

namespace json = orvane::core::json;

namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    // Built byte by byte because it starts with a zero byte, at which a plain literal converted to
    // std::string would end.
    std::string all_controls;
    for (int c = 0; c < 0x20; ++c)
        all_controls += static_cast<char>(c);
    struct Case {
        std::string text, written;
    } cases[] = {
        {all_controls,
         R"("\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
         R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f")"},
        {"\"\\/\x7f", "\"\\\"\\\\/\x7f\""},
        {"tab\tline\none\x01Ж", "\"tab\\tline\\none\\u0001Ж\""},
        {"\xF0\x9F\x98\x80\xE2\x80\xA8", "\"\xF0\x9F\x98\x80\xE2\x80\xA8\""},
        // Bytes that are not UTF-8 become U+FFFD, one per maximal ill-formed part.
        {"a\xFF"
         "b\xE2\x82"
         "c\xED\xA0\x80",
         "\"a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, since write_string appends.
        std::string out;
        json::write_string(out, c.text);
        EXPECT_EQ(out, c.written);
    }
}

TEST(JsonWriter, WritesGenericValuesInByteOrderAndIndentedLayout) {
    // Keys go in as b, Ж, a, B and must come out by first byte: B (0x42), a (0x61), b (0x62), Ж
    // (0xD0).
    nlohmann::json value = nlohmann::json::object();
    value["b"] = nlohmann::json::array({1, -2, nlohmann::json::object(), nlohmann::json::array()});
    value["Ж"] = true;
    // A braced list whose elements are all pairs starting with a string becomes an object, not an
    // array of arrays.
    value["a"] = {{"z", nullptr}, {"y", "x"}};
    value["B"] = 1.5;
    EXPECT_EQ(json::compact(value), R"({"B":1.5,"a":{"y":"x","z":null},"b":[1,-2,{},[]],"Ж":true})");
    EXPECT_EQ(json::indented(value),
              "{\n"
              "  \"B\": 1.5,\n"
              "  \"a\": {\n"
              "    \"y\": \"x\",\n"
              "    \"z\": null\n"
              "  },\n"
              "  \"b\": [\n"
              "    1,\n"
              "    -2,\n"
              "    {},\n"
              "    []\n"
              "  ],\n"
              "  \"Ж\": true\n"
              "}");
    EXPECT_EQ(json::indented(nlohmann::json::object()), "{}");
    // The value still has the float kind, so this reaches the null branch of write_double.
    EXPECT_EQ(json::compact(nlohmann::json(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonWriter, AgreesWithPythonsJsonModule) {
    for (const auto& c : orvane::test::json_oracle_cases("generic")) {
        auto value = json::parse(c.input);
        // An input that does not parse ends the test here, before the result is dereferenced.
        ASSERT_TRUE(value) << c.input << ": " << value.error().text;
        EXPECT_EQ(json::compact(*value), c.compact) << c.input;
        EXPECT_EQ(json::indented(*value), c.indented) << c.input;
    }
}

}  // namespace
