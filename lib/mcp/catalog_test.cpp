/*
 * Checks how MCP replies become a catalogue: whether an error reply makes discovery fall back, how
 * a `resources` or `tools` result turns into typed entries, and which entries are then dropped.
 * Reading and filtering are strict in different ways: a reader refuses the whole page over one
 * malformed entry, while a filter leaves out single entries and keeps the rest in their order. No
 * connection is opened; the inputs are JSON literals and hand-built vectors.
 */
#include "mcp/catalog.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

// Status and error code decide together. With 400 a missing message is enough, yet code -32603 is
// not; -32601 also counts with 200 and 204 but not with 500. For -32022 the rows give the same
// answer with 200 and 500, and what matters is that `supported` is an array holding 2025-11-25.
TEST(DiscoveryFallsBack, FollowsTheRefusalTable) {
    // `code` is pasted in as raw JSON text, so a row can hold a fraction, a quoted string or
    // 18446744073709551615, which would turn into -1 if it were cast to a signed 64-bit number.
    auto error = [](const char* code, const char* data = "null") {
        return Json::parse(std::string(R"({"jsonrpc":"2.0","id":1,"error":{"code":)") + code +
                           R"(,"message":"x","data":)" + data + "}}");
    };
    const char* both = R"({"supported":["2025-06-18","2025-11-25"]})";
    const char* old = R"({"supported":["2025-06-18"]})";
    struct Case {
        std::uint16_t status;
        std::optional<Json> message;
        bool falls_back;
    } cases[] = {
        {400, std::nullopt, true},
        {400, Json::parse(R"({"jsonrpc":"2.0","id":null})"), true},
        {400, error("-32600"), true},
        {400, error("-32601"), true},
        {400, error("-32602"), true},
        {400, error("-32000"), true},
        {400, error("-32603"), false},
        {400, error("-32601.0"), true},  // no whole-number code reads as no code
        {200, error("-32601"), true},
        {204, error("-32601"), true},
        {500, error("-32601"), false},
        {404, std::nullopt, false},
        {405, std::nullopt, false},
        {200, error("-32022", both), true},
        {500, error("-32022", both), true},
        {200, error("-32022", old), false},
        {200, error("-32022", R"({"supported":"2025-11-25"})"), false},
        {200, error("\"-32601\""), false},
        {200, error("18446744073709551615"), false},
    };
    for (const auto& c : cases) {
        McpReply reply{std::nullopt, c.message, c.status};
        EXPECT_EQ(discovery_falls_back(reply), c.falls_back)
            << c.status << " " << (c.message ? c.message->dump() : "none");
    }
}

// The array form is positional (uri, name, description) and writes null for no description; in the
// object form the key may also be missing, and unknown keys such as `extra` are ignored.
TEST(ReadResourcePage, ReadsObjectsAndTheArrayForm) {
    auto page = read_resource_page(Json::parse(R"({"resources":[
        {"uri":"a://1","name":"one","description":"first","extra":5},
        {"uri":"a://2","name":"two","description":null},
        {"uri":"a://3","name":"three"},
        ["a://4","four",null],
        ["a://5","five","fifth"]]})"));
    ASSERT_TRUE(page);
    std::vector<Resource> expected{{"a://1", "one", "first"},
                                   {"a://2", "two", std::nullopt},
                                   {"a://3", "three", std::nullopt},
                                   {"a://4", "four", std::nullopt},
                                   {"a://5", "five", "fifth"}};
    EXPECT_EQ(*page, expected);
}

// The last row puts a good entry before the number 5 and still yields no entries. The two-element
// array is refused because the third place must be there, even if only as null.
TEST(ReadResourcePage, ABadEntrySpoilsThePage) {
    const char* refused[] = {
        "null",
        "[]",
        "{}",
        R"({"resources":{}})",
        R"({"resources":[{"uri":"a://1"}]})",
        R"({"resources":[{"uri":1,"name":"x"}]})",
        R"({"resources":[{"uri":"a://1","name":"x","description":{}}]})",
        R"({"resources":[["a://1","x"]]})",
        R"({"resources":[{"uri":"a://1","name":"x"},5]})",
    };
    for (const char* result : refused) {
        auto page = read_resource_page(Json::parse(result));
        ASSERT_FALSE(page) << result;
        EXPECT_EQ(page.error().text, kBadList);
    }
}

TEST(ReadToolPage, KeepsTheSchemaOnlyForTheDesktop) {
    Json result = Json::parse(R"({"tools":[
        {"name":"echo","description":"says","inputSchema":{"type":"object"}},
        {"name":"bare"},
        ["pair",null]]})");
    // `echo` does carry a schema, so a null here shows that the cli drops it rather than that none
    // was sent.
    auto cli = read_tool_page(result, McpProgram::cli);
    ASSERT_TRUE(cli);
    for (const Tool& tool : *cli)
        EXPECT_TRUE(tool.input_schema.is_null());

    auto desktop = read_tool_page(result, McpProgram::desktop);
    ASSERT_TRUE(desktop);
    EXPECT_EQ((*desktop)[0].input_schema, Json({{"type", "object"}}));
    EXPECT_TRUE((*desktop)[1].input_schema.is_null());

    // The array form differs by program: the pair above is read for both, but a triple with the
    // schema in third place is an error for the cli.
    Json triple = Json::parse(R"({"tools":[["t","d",{"type":"object"}]]})");
    EXPECT_FALSE(read_tool_page(triple, McpProgram::cli));
    EXPECT_EQ((*read_tool_page(triple, McpProgram::desktop))[0].input_schema["type"], "object");
}

// The names label the rows, so the kept list shows which of two equal uris survives: the first.
// 2048 bytes is the longest uri kept. U+0085 is a control character and is dropped, while U+00A0
// is not one and stays, although both start with the byte C2 in UTF-8.
TEST(FilterResources, DropsBadAndRepeatedUris) {
    std::vector<Resource> listed{{"a://1", "first", std::nullopt},
                                 {"", "empty", std::nullopt},
                                 {"a://1", "again", std::nullopt},
                                 {"a://\t", "tab", std::nullopt},
                                 {"a://\n", "lf", std::nullopt},
                                 {"a://\u0085", "c1", std::nullopt},
                                 {std::string(2049, 'u'), "long", std::nullopt},
                                 {std::string(2048, 'u'), "max", std::nullopt},
                                 {"a://A", "case", std::nullopt},
                                 {"a://\u00a0", "nbsp", std::nullopt}};
    std::vector<std::string> kept;
    for (const auto& r : filter_resources(listed))
        kept.push_back(r.name);
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "max", "case", "nbsp"}));
}

// Names of 1 to 128 characters pass when made of ASCII letters, digits, dot, hyphen and
// underscore, as in `a.b-c_D9`; a space or Cyrillic letters drop the tool.
TEST(FilterTools, KeepsPlainNamesOnce) {
    std::vector<Tool> listed{{"echo", std::nullopt, nullptr},
                             {"echo", "again", nullptr},
                             {"has space", std::nullopt, nullptr},
                             {"", std::nullopt, nullptr},
                             {std::string(129, 't'), std::nullopt, nullptr},
                             {std::string(128, 't'), std::nullopt, nullptr},
                             {"a.b-c_D9", std::nullopt, nullptr},
                             {"инструмент", std::nullopt, nullptr}};
    std::vector<std::string> kept;
    for (const auto& t : filter_tools(listed))
        kept.push_back(t.name);
    EXPECT_EQ(kept, (std::vector<std::string>{"echo", std::string(128, 't'), "a.b-c_D9"}));
}

}  // namespace
}  // namespace orvane::mcp
