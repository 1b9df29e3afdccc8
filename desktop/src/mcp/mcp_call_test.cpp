// Tool calls against the scripted server (every result shape) and two real servers.
#include "desktop/src/mcp/mcp_call.hpp"

#include "desktop/src/mcp/mcp_records.hpp"
#include "mcp/resource.hpp"
#include "support/mcp_peers.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::mcp {
namespace {

using orvane::mcp::McpOpened;
using orvane::mcp::McpProgram;
using test::mcp_result;
using test::mcp_rule;
using test::McpPeer;

// Twenty characters in the form of an AWS access key id, which the secret check recognises. The
// tests place it as a tool name, as an argument value and inside a result text.
const std::string kSecret = "AKIA" + std::string(16, 'Q');
const std::string kGuard = "В тексте обнаружен возможный секрет. Уберите его перед отправкой";

// Holds one open session to the scripted server for each test. A test adds the `tools/call` answer
// it needs and then goes through the same functions as the application.
class McpCallScripted : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.ok());
        // The secret is listed as a tool beside "echo", so a call of it gets past the catalogue
        // check and reaches the secret check.
        Json tools = Json::array();
        for (const std::string& name : {std::string("echo"), kSecret})
            tools.push_back({{"name", name}});
        // Both rules must be in place before the session is opened below: opening reads the tool
        // list, and the catalogue that later checks consult comes from it.
        peer_.script({mcp_rule({{"method", "server/discover"}}, mcp_result({{"capabilities", {{"tools", {}}}}})),
                      mcp_rule({{"method", "tools/list"}}, mcp_result({{"tools", tools}}))});
        auto opened = orvane::mcp::open_mcp_session(peer_.url(), std::nullopt, McpProgram::desktop);
        ASSERT_TRUE(opened) << opened.error().text;
        opened_.emplace(std::move(*opened));
    }

    // The tool's answer is `result` (once).
    Result<McpCallText> call_answering(Json result, std::string tool = "echo", Json arguments = Json::object()) {
        Json rule = mcp_rule({{"method", "tools/call"}}, mcp_result(std::move(result)));
        // The rule is spent after one call, so in a table of results a row is not answered with
        // the result of the row before it.
        rule["times"] = 1;
        peer_.script({rule});
        return call_mcp_tool(opened_->session, tool, arguments);
    }

    // Declared before `opened_`, so it is destroyed after it: the session goes away while its
    // server still exists.
    McpPeer peer_{McpPeer::Kind::scripted};
    std::optional<McpOpened> opened_;
};

TEST_F(McpCallScripted, TheConfirmationNamesServerToolAndSortedArguments) {
    // The port differs from run to run, so the expected text takes it from the peer.
    const std::string server = "Сервер: 127.0.0.1:" + std::to_string(peer_.port()) + "\nИнструмент: echo\nАргументы:\n";
    // The keys go in as b, a and come out as a, b, because a `Json` object keeps its keys sorted.
    // The user therefore sees one fixed order, whatever the page sent.
    EXPECT_EQ(check_mcp_call(opened_->session, "echo", Json::parse(R"({"b": 1, "a": [true]})")),
              server + "{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}");
    EXPECT_EQ(check_mcp_call(opened_->session, "echo", Json::object()), server + "{}");

    // {"t": "..."} indents to 13 bytes around the text.
    const Json at_limit = {{"t", std::string(kMaxArgumentsBytes - 13, 'x')}};
    // Checks the 13 itself: the brace, newline, two spaces and `"t": "` before the text make 10
    // bytes, and the quote, newline and brace after it make 3. With 4083 x's the total is 4096.
    ASSERT_EQ(core::json::indented(at_limit).size(), kMaxArgumentsBytes);
    EXPECT_TRUE(check_mcp_call(opened_->session, "echo", at_limit));
    // One x more, 4084 of them, gives 4097 bytes, so the limit is inclusive and refuses from the
    // very next byte.
    const Json over = {{"t", std::string(kMaxArgumentsBytes - 12, 'x')}};
    EXPECT_EQ(check_mcp_call(opened_->session, "echo", over).error().text, kBadArguments);

    // "ECHO" differs from the listed tool only in case, so names are matched exactly. The "{}" row
    // is a JSON string that merely looks like an object; it is refused like the array and null,
    // not parsed.
    const std::tuple<std::string, std::string, Json, std::string> refused[] = {
        {"a tool outside the catalogue", "ECHO", Json::object(), std::string(kPickTool)},
        {"an array", "echo", Json::array(), std::string(kBadArguments)},
        {"a string", "echo", "{}", std::string(kBadArguments)},
        {"null", "echo", nullptr, std::string(kBadArguments)},
        {"a key", "echo", {{"k", kSecret}}, kGuard},
    };
    for (const auto& [what, tool, arguments, error] : refused) {
        auto checked = check_mcp_call(opened_->session, tool, arguments);
        ASSERT_FALSE(checked) << what;
        EXPECT_EQ(checked.error().text, error) << what;
    }
    // SetUp ended with `tools/list`, so a request made by one of the checks above would now stand
    // last in the log instead.
    EXPECT_EQ(test::mcp_methods(peer_.log()).back(), "tools/list") << "a check sends nothing";
}

TEST_F(McpCallScripted, ReadsEveryResultShapeIntoOneText) {
    const std::string a8000(8000, 'a');
    // A row names only the flags it expects to be set. Items that are not text, or whose `text` is
    // not a string, are skipped without leaving a separator: image, "A", "B", 1 gives "A\n\nB". An
    // empty string does count as an item, so "" and "B" give "\n\nB". Structured content is shown
    // when `content` has no text, and `isError` counts only as a boolean, so the string "true"
    // leaves the flag false.
    struct Row {
        std::string what;
        Json result;
        std::string text;
        bool is_error = false;
        bool truncated = false;
    } rows[] = {
        {"image then two texts",
         {{"content",
           {{{"type", "image"}, {"data", "AA=="}},
            {{"type", "text"}, {"text", "A"}},
            {{"type", "text"}, {"text", "B"}},
            {{"type", "text"}, {"text", 1}}}}},
         "A\n\nB"},
        {"an empty first text keeps its separator",
         {{"content", {{{"type", "text"}, {"text", ""}}, {{"type", "text"}, {"text", "B"}}}}},
         "\n\nB"},
        {"structured content", {{"content", Json::array()}, {"structuredContent", {{"x", 1}}}}, "{\n  \"x\": 1\n}"},
        {"isError alone", {{"isError", true}}, std::string(kErrorWithoutText), true},
        {"isError as a string", {{"isError", "true"}}, std::string(kDoneWithoutText)},
        {"an empty result", Json::object(), std::string(kDoneWithoutText)},
        {"not an object", Json::array({1}), std::string(kDoneWithoutText)},
        {"complete", {{"resultType", "complete"}, {"content", {{{"type", "text"}, {"text", "ok"}}}}}, "ok"},
        {"8000 characters", {{"content", {{{"type", "text"}, {"text", a8000}}}}}, a8000},
        {"8001 characters", {{"content", {{{"type", "text"}, {"text", a8000 + "я"}}}}}, a8000, false, true},
        {"an error with text", {{"isError", true}, {"content", {{{"type", "text"}, {"text", "нет"}}}}}, "нет", true},
    };
    // The rows share one session, so they also show that an odd result, such as an array in place
    // of an object, leaves it usable for the next call.
    for (const Row& row : rows) {
        auto called = call_answering(row.result);
        ASSERT_TRUE(called) << row.what << ": " << called.error().text;
        // None of the results carries a name: it is the tool that was asked for.
        EXPECT_EQ(called->name, "echo") << row.what;
        EXPECT_EQ(called->text, row.text) << row.what;
        EXPECT_EQ(called->is_error, row.is_error) << row.what;
        // Set only for the row of 8001 characters, where the last one is dropped; exactly 8000
        // pass whole.
        EXPECT_EQ(called->truncated, row.truncated) << row.what;
    }
    // Pins the key order of the declared shape. A plain `Json` object would print `is_error`
    // first.
    EXPECT_EQ(core::json::compact(McpCallText{"echo", "x", false, true}),
              R"({"name":"echo","text":"x","truncated":false,"is_error":true})");
}

TEST_F(McpCallScripted, RefusesWhatCannotBeShown) {
    // In the first two rows the server has already answered, and the answer is withheld. In the
    // third the tool is in the catalogue, so the error is the secret check's and not `kPickTool`.
    const std::tuple<std::string, Json, std::string, std::string> rows[] = {
        {"more input wanted", {{"resultType", "input_required"}}, "echo", std::string(kNeedsMoreInput)},
        {"a key in the text", {{"content", {{{"type", "text"}, {"text", "key " + kSecret}}}}}, "echo", kGuard},
        {"a key as the tool's name", {{"content", {{{"type", "text"}, {"text", "ok"}}}}}, kSecret, kGuard},
    };
    for (const auto& [what, result, tool, error] : rows) {
        auto called = call_answering(result, tool);
        ASSERT_FALSE(called) << what;
        EXPECT_EQ(called.error().text, error) << what;
    }
}

TEST_F(McpCallScripted, SendsTheToolAndItsArguments) {
    ASSERT_TRUE(call_answering({{"content", {{{"type", "text"}, {"text", "ok"}}}}}, "echo", {{"q", "привет"}}));
    // Kept in a local because `sent` below refers into it.
    const Json log = peer_.log();
    const Json& sent = log.back();
    // The log stores the body as the text that was received, so it is parsed again before its
    // `params` can be compared.
    Json params = Json::parse(sent["body"].get<std::string>())["params"];
    params.erase("_meta");  // the transport's own
    EXPECT_EQ(params, Json::parse(R"({"name": "echo", "arguments": {"q": "привет"}})"));
    bool named = false;
    // Each header is a name and value pair. The tool's name has to travel in `Mcp-Name` as well as
    // in the body.
    for (const auto& header : sent["headers"])
        if (header[0] == "Mcp-Name")
            named = header[1] == "echo";
    EXPECT_TRUE(named);
}

// The two echo tools differ in contract: one takes `text` and returns it unchanged, the other
// takes `message` and puts "Echo: " before it. Cyrillic text must survive the round trip through
// both.
TEST(McpCallPeers, CallsTheEchoToolsOfTheSdkServerAndOfServerEverything) {
    McpPeer sdk(McpPeer::Kind::sdk_json);
    ASSERT_TRUE(sdk.ok());
    auto opened = orvane::mcp::open_mcp_session(sdk.url(), std::nullopt, McpProgram::desktop);
    ASSERT_TRUE(opened) << opened.error().text;
    auto echoed = call_mcp_tool(opened->session, "echo", {{"text", "привет"}});
    ASSERT_TRUE(echoed) << echoed.error().text;
    EXPECT_EQ(echoed->text, "привет");
    EXPECT_FALSE(echoed->is_error);
    // Closed while its server is still running, as is the second session below.
    orvane::mcp::close_mcp_session(opened->session);

    McpPeer everything(McpPeer::Kind::everything);
    ASSERT_TRUE(everything.ok());
    auto served = orvane::mcp::open_mcp_session(everything.url(), std::nullopt, McpProgram::desktop);
    ASSERT_TRUE(served) << served.error().text;
    auto echoed_again = call_mcp_tool(served->session, "echo", {{"message", "привет"}});
    ASSERT_TRUE(echoed_again) << echoed_again.error().text;
    EXPECT_EQ(echoed_again->text, "Echo: привет");
    orvane::mcp::close_mcp_session(served->session);
}

}  // namespace
}  // namespace orvane::desktop::mcp
