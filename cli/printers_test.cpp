/*
 * Pins the exact text of the printed JSON: escapes, layout, member order, nulls and the refusal of
 * paths that are not UTF-8. Expected documents are compared as whole strings where possible, so a
 * changed space or member order fails a test.
 */
#include "cli/output.hpp"
#include "cli/printers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::cli {
namespace {

// Each text goes through the JSON writer and then the escaping, as in real output. The cases cover
// both ends of the C1 range, its neighbour U+00A0 and a tab, whose escape must pass through
// unchanged.
TEST(TerminalSafeJson, EscapesDelAndC1ControlsAndNothingElse) {
    struct Case {
        std::string text, printed;
    } cases[] = {
        {"\x7f", R"("\u007f")"},
        {"a\xc2\x9b[31mb", R"("a\u009b[31mb")"},
        {"\xc2\x80\xc2\x9f", R"("\u0080\u009f")"},
        {"\xc2\xa0Привет ©", "\"\xc2\xa0Привет ©\""},  // U+00A0 and beyond stay as they are
        {"tab\tend", R"("tab\tend")"},
    };
    for (const auto& c : cases) {
        std::string json;
        core::json::write_string(json, c.text);
        const std::string printed = terminal_safe_json(json);
        EXPECT_EQ(printed, c.printed) << c.text;
        // Parsing the printed form must give back the original text, which shows that the escapes
        // change only the spelling.
        EXPECT_EQ(nlohmann::json::parse(printed).get<std::string>(), c.text) << "nothing is lost";
    }
}

// Covers nesting, empty containers, null and the order of keys. The input has "b" before "a" and
// "d" before "c", and the output must have them sorted.
TEST(Printers, IndentedLayout) {
    const auto models = nlohmann::json::parse(R"({"b":1,"a":{"d":true,"c":null},"e":[],"f":{}})");
    EXPECT_EQ(pretty_value_json(models),
              "{\n  \"a\": {\n    \"c\": null,\n    \"d\": true\n  },\n  \"b\": 1,\n  \"e\": [],\n  \"f\": {}\n}");

    // The second description holds a colon, a comma and braces, which the layout must leave alone
    // inside a string.
    mcp::McpCatalog catalog{"2025-06-18", {}, {{"echo", std::nullopt, {}}, {"add", "Сложить: a, b {}", {}}}, false};
    EXPECT_EQ(mcp_catalog_json(catalog),
              "{\n  \"protocol\": \"2025-06-18\",\n  \"resources\": [],\n  \"tools\": [\n    {\n"
              "      \"name\": \"echo\",\n      \"description\": null\n    },\n    {\n"
              "      \"name\": \"add\",\n      \"description\": \"Сложить: a, b {}\"\n    }\n  ],\n"
              "  \"truncated\": false\n}");
    // A line feed and quotes in the text must stay escaped, so they add no line to the layout.
    EXPECT_EQ(mcp_resource_json({"r", "line\n\"q\"", true}),
              "{\n  \"name\": \"r\",\n  \"text\": \"line\\n\\\"q\\\"\",\n  \"truncated\": true\n}");
}

// The first account leaves its optional members empty, so null must appear in their places; the
// negative balance must keep its sign.
TEST(Printers, AccountWritesEveryMemberInOrder) {
    api::Account bare{-5, std::nullopt, "Про", std::nullopt, 3, std::nullopt};
    EXPECT_EQ(account_json(bare), R"({"balance_kopecks":-5,"plan":null,"plan_title":"Про","daily_spent_kopecks":null,)"
                                  R"("daily_requests_used":3,"limits":null})");
    bare.limits = api::AccountLimits{1, 2, 3, 4, 5};
    // Only the end is compared, since the members before it were checked above.
    EXPECT_TRUE(account_json(bare).ends_with(
        R"("limits":{"rpm":1,"daily_requests":2,"concurrent_streams":3,"max_input_chars":4,"max_file_mb":5}})"));
}

// Covers empty lists, Cyrillic paths and a bad byte.
TEST(Printers, PathsMustBeUtf8) {
    EXPECT_EQ(path_list_json({}).value(), "[]");
    EXPECT_EQ(path_list_json({"a.txt", "папка/б.md"}).value(), R"(["a.txt","папка/б.md"])");
    // A valid path comes first, so the error must also replace text that was already built.
    EXPECT_EQ(path_list_json({"ok", "bad\xff"}).error().text, kPathNotUtf8);
    EXPECT_EQ(worktree_list_json({}).value(), "[]");
    EXPECT_EQ(worktree_list_json({{"/r", "main"}, {"/r-x", std::nullopt}}).value(),
              "[\n  {\n    \"path\": \"/r\",\n    \"branch\": \"main\"\n  },\n  {\n    \"path\": \"/r-x\",\n"
              "    \"branch\": null\n  }\n]");
    EXPECT_EQ(worktree_list_json({{"/r\xfe", "main"}}).error().text, kPathNotUtf8);
}

}  // namespace
}  // namespace orvane::cli
