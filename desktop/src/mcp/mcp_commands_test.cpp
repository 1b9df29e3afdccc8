// The MCP panel's commands through the dispatcher, as the page calls them, against real
// servers: the SDK server (sessions and their closing logged) and the scripted one.
#include "desktop/src/mcp/mcp_commands.hpp"

#include "desktop/testing/context_fixture.hpp"
#include "support/mcp_peers.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvane::desktop::mcp {
namespace {

using commands::fake::ContextFixture;
using host::Json;
using test::mcp_result;
using test::mcp_rule;
using test::McpPeer;

// Repeated here because the original sits in an unnamed namespace of the commands' source. As a
// `std::string` it can be joined to "error: ".
const std::string kConnectAgain = "Подключите MCP-сервер снова";

class McpCommands : public ::testing::Test {
protected:
    // The answer of one command: the JSON value's text, or "error: " and the error text.
    std::string call(std::string name, Json args) {
        // The command table is built anew for each call, while the connection and its numbering
        // live on in `fixture_`, so successive calls behave like one page session.
        auto outcome = fixture_.invoke(mcp_commands(), std::move(name), std::move(args));
        auto reply = outcome.reply();
        if (!reply)
            return "no single answer";
        // The value is returned as raw text, not parsed, so that tests can compare the order of
        // keys.
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }

    // A scripted server that lists the tool "echo" and answers every call with "ok".
    static void script_echo(const McpPeer& peer) {
        // No rule has a `times` limit, so a call that should not have been sent would succeed and
        // be counted by `calls_seen`.
        peer.script(
            {mcp_rule({{"method", "server/discover"}}, mcp_result({{"capabilities", {{"tools", {}}}}})),
             mcp_rule({{"method", "tools/list"}}, mcp_result({{"tools", {{{"name", "echo"}}}}})),
             mcp_rule({{"method", "tools/call"}}, mcp_result({{"content", {{{"type", "text"}, {"text", "ok"}}}}}))});
    }
    static int calls_seen(const McpPeer& peer) {
        int calls = 0;
        for (const auto& method : test::mcp_methods(peer.log()))
            calls += method == "tools/call";
        return calls;
    }

    ContextFixture fixture_;
};

TEST_F(McpCommands, ConnectionsAreNumberedReplacedAndClosed) {
    McpPeer server(McpPeer::Kind::sdk_json);
    ASSERT_TRUE(server.ok());
    // Nothing is connected yet, so even number 1, the first to be given out, is refused.
    EXPECT_EQ(call("mcp_read", {{"connection", 1}, {"uri", "x"}}), "error: " + kConnectAgain);

    const std::string first = call("mcp_connect", {{"address", server.url()}, {"token", "tok-1"}});
    ASSERT_TRUE(first.starts_with(R"({"connection":1,"protocol":")")) << first;
    const Json catalogue = Json::parse(first);
    ASSERT_FALSE(catalogue["resources"].empty());
    // Searched in the raw text, because the parsed `catalogue` sorts its keys and would hide their
    // order.
    EXPECT_NE(first.find(R"({"uri":")"), std::string::npos) << "uri comes first: " << first;
    EXPECT_NE(first.find(R"({"name":"echo","description":"Echoes its text","input_schema":{)"), std::string::npos)
        << first;
    const std::string uri = catalogue["resources"][0]["uri"];

    // Plain HTTP is accepted for a local address only. The null token is read as no token, so the
    // error concerns the address alone.
    EXPECT_EQ(call("mcp_connect", {{"address", "http://example.com/mcp"}, {"token", nullptr}}),
              "error: Укажите адрес HTTPS или локальный HTTP без пароля и параметров");
    EXPECT_TRUE(Json::parse(call("mcp_read", {{"connection", 1}, {"uri", uri}})).contains("text"))
        << "a failed connect leaves the current one";

    // The third attempt gets number 2, since the refused one in between used none up. The token
    // key may also be left out entirely.
    const std::string second = call("mcp_connect", {{"address", server.url()}});
    EXPECT_TRUE(second.starts_with(R"({"connection":2,)")) << "a failure takes no number: " << second;
    // The server logs the DELETE that ends a session. Just one means that the first session was
    // closed and the new one was not.
    EXPECT_EQ(server.log()["deletes"].size(), 1u) << "the replaced session was closed";
    EXPECT_EQ(call("mcp_read", {{"connection", 1}, {"uri", uri}}), "error: " + kConnectAgain);

    // Neither 1, already replaced, nor 7, never given out, is current. Both answer null, and the
    // read that follows shows connection 2 untouched.
    EXPECT_EQ(call("mcp_disconnect", {{"connection", 1}}), "null");
    EXPECT_EQ(call("mcp_disconnect", {{"connection", 7}}), "null");
    EXPECT_TRUE(Json::parse(call("mcp_read", {{"connection", 2}, {"uri", uri}})).contains("text"));
    EXPECT_EQ(call("mcp_disconnect", {{"connection", 2}}), "null");
    EXPECT_EQ(server.log()["deletes"].size(), 2u);
    EXPECT_EQ(call("mcp_read", {{"connection", 2}, {"uri", uri}}), "error: " + kConnectAgain);
    // Numbers are not reused after a disconnect, so a page still holding 2 cannot reach the new
    // connection by accident.
    EXPECT_TRUE(call("mcp_connect", {{"address", server.url()}}).starts_with(R"({"connection":3,)"));
}

TEST_F(McpCommands, EveryCallIsConfirmedAndADeclinedOneSendsNothing) {
    McpPeer server(McpPeer::Kind::scripted);
    ASSERT_TRUE(server.ok());
    script_echo(server);
    ASSERT_TRUE(call("mcp_connect", {{"address", server.url()}}).starts_with(R"({"connection":1,)"));
    const Json echo = {{"connection", 1}, {"tool", "echo"}, {"arguments", {{"b", 1}, {"a", "x"}}}};

    // The answers are used up in order: 1 is the cancel button, and the empty one stands for a
    // dialog closed without a choice.
    fixture_.dialogs.answer_buttons({1, std::nullopt});
    EXPECT_EQ(call("mcp_call", echo), "null") << "Отмена";
    EXPECT_EQ(call("mcp_call", echo), "null") << "closed";
    EXPECT_EQ(calls_seen(server), 0);

    fixture_.dialogs.answer_buttons({0});
    EXPECT_EQ(call("mcp_call", echo), R"({"name":"echo","text":"ok","truncated":false,"is_error":false})");
    EXPECT_EQ(calls_seen(server), 1);
    const auto asked = fixture_.dialogs.message_requests();
    // Two declined dialogs and one confirmed, so index 2 below is the confirmed one.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].title, "Разрешить один вызов MCP");
    EXPECT_EQ(asked[2].buttons, (std::vector<std::string>{"Выполнить один раз", "Отмена"}));
    // The arguments were given as b, a and are shown sorted, in the text the user actually reads.
    EXPECT_EQ(asked[2].text, "Сервер: 127.0.0.1:" + std::to_string(server.port()) +
                                 "\nИнструмент: echo\nАргументы:\n{\n  \"a\": \"x\",\n  \"b\": 1\n}");

    // Connection 1 is current, so 2 is refused by its number; the array after it is refused by the
    // argument check. Both happen before a dialog is opened.
    EXPECT_EQ(call("mcp_call", {{"connection", 2}, {"tool", "echo"}, {"arguments", Json::object()}}),
              "error: " + kConnectAgain);
    EXPECT_EQ(call("mcp_call", {{"connection", 1}, {"tool", "echo"}, {"arguments", Json::array()}}),
              "error: Аргументы MCP должны быть JSON-объектом до 4 КиБ");
    EXPECT_EQ(fixture_.dialogs.message_requests().size(), 3u) << "refused calls ask nothing";
}

// Runs `before_answer` while the dialog is open, then confirms.
class ConfirmingAfter : public host::fake::FakeDialogs {
public:
    std::function<void()> before_answer;
    // Everything is done before this returns, so the connection has certainly been replaced by the
    // time `mcp_call` receives the answer 0.
    void message_box(host::MessageBoxRequest, ButtonAnswer done) override {
        before_answer();
        done(0);
    }
};

TEST_F(McpCommands, AConnectionReplacedWhileTheDialogIsOpenSendsNothing) {
    // Two servers, so that a call sent to either the old or the new connection would show up in a
    // log.
    McpPeer first(McpPeer::Kind::scripted), second(McpPeer::Kind::scripted);
    ASSERT_TRUE(first.ok() && second.ok());
    script_echo(first);
    script_echo(second);
    ASSERT_TRUE(call("mcp_connect", {{"address", first.url()}}).starts_with(R"({"connection":1,)"));

    ConfirmingAfter dialogs;
    // This connect needs the slot's lock, so it succeeds only because `mcp_call` lets go of it
    // before asking.
    dialogs.before_answer = [&] {
        EXPECT_TRUE(call("mcp_connect", {{"address", second.url()}}).starts_with(R"({"connection":2,)"));
    };
    // Assembled by hand to swap in the confirming dialogs. `local` is still the fixture's, so this
    // dispatcher and `call` work on the same connection slot.
    commands::CommandContext context{fixture_.local,  fixture_.runtime,  fixture_.windows, dialogs,
                                     fixture_.opener, fixture_.children, fixture_.pointer};
    auto table = commands::sorted_table(mcp_commands());
    ASSERT_TRUE(table);
    commands::Dispatcher dispatcher(context, std::move(*table));
    auto made = host::fake::make_call("mcp_call", {{"connection", 1}, {"tool", "echo"}, {"arguments", Json::object()}});
    host::Invocation invocation = std::move(made.call);
    ASSERT_TRUE(dispatcher.handle_invoke(invocation));
    // The reply comes from a pool thread, so it is polled for: 2000 rounds of 5 ms allow about ten
    // seconds before the test gives up.
    for (int i = 0; i < 2000 && made.log->replies().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto reply = made.log->only();
    ASSERT_TRUE(reply);
    // This text, and not `kConnectAgain`, shows that the first check passed and the refusal came
    // after the confirmation.
    EXPECT_EQ(reply->error, "Подключение изменилось. Проверьте параметры и повторите вызов");
    EXPECT_EQ(calls_seen(first) + calls_seen(second), 0);
}

}  // namespace
}  // namespace orvane::desktop::mcp
