/*
 * Drives `request_answer` along both of its routes: through a scripted fake daemon on a socket,
 * and directly to a fake cloud. Scripts are JSON arrays that the fake daemon plays back, and `ask`
 * runs one request while recording the deltas and the outcome. The daemon tests share a fixture
 * that keeps the key variable undefined, because that variable decides the route before the socket
 * is looked at.
 */
#include "daemon/ask.hpp"

#include "api/api_key.hpp"
#include "support/fake_cloud.hpp"
#include "support/fake_daemon.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::daemon {
namespace {

using nlohmann::json;
using test::FakeDaemon;
using test::RuntimeDir;

const std::string kKey = "orv_" + std::string(43, 'K');

// A null `value` leaves the key out, so `frame("ready")` gives {"frame":{"type":"ready"}}, while
// `frame("delta", "")` keeps its empty string, which is not null.
json frame(const char* type, json value = nullptr) {
    json f = {{"type", type}};
    if (!value.is_null())
        f["value"] = value;
    return {{"frame", f}};
}

json answer_value(const char* text) {
    return {{"text", text},
            {"usage", {{"tokens_in", 1}, {"tokens_out", 2}, {"charged_kopecks", 3}, {"balance_kopecks", 4}}},
            {"truncated", false}};
}

struct Collected {
    std::vector<std::string> deltas;
    // Starts as a failure, so a result that was never assigned cannot pass for an answer.
    Result<api::Answer> result = fail("not run");
};

// Records each delta before handing it to `hook`, so the delta that a hook refuses is still in the
// list. Capturing locals by reference works because `request_answer` blocks and calls the hook on
// this thread.
Collected ask(std::vector<api::Message> messages, api::DeltaHook hook = {}) {
    Collected c;
    api::ApiAgent agent = api::build_api_agent();
    api::DeltaHook collect = [&](std::string_view text) -> Result<void> {
        c.deltas.emplace_back(text);
        return hook ? hook(text) : Result<void>{};
    };
    c.result = request_answer(agent, messages, api::Role::fast, "prof", collect);
    return c;
}

class AskThroughDaemon : public ::testing::Test {
protected:
    // Must be undefined rather than empty: an empty value still counts as defined and would send
    // the request directly.
    test::ScopedEnv no_key_{"ORVANE_API_KEY", std::nullopt};
    RuntimeDir runtime_;
};

TEST_F(AskThroughDaemon, RelaysDeltasInOrderThenTheAnswerFrameAsReceived) {
    // The answer's text differs from the joined deltas "aб", which shows that it is taken from the
    // frame and not assembled by the client. The "late" delta follows the final frame and must not
    // reach the hook.
    FakeDaemon daemon(runtime_.socket(), json::array({frame("delta", "a"), frame("delta", "б"), frame("delta", ""),
                                                      frame("answer", answer_value("other")), frame("delta", "late")}));
    ASSERT_TRUE(daemon.ok());
    auto c = ask({{"user", "q"}});
    ASSERT_TRUE(c.result) << c.result.error().text;
    EXPECT_EQ(c.deltas, (std::vector<std::string>{"a", "б", ""}));
    EXPECT_EQ(c.result->text, "other");
    EXPECT_EQ(c.result->usage.balance_kopecks, 4);
    // Compared as exact text, so the field order written by `write_ask_request` matters here.
    EXPECT_EQ(daemon.next_request(),
              R"({"type":"ask","messages":[{"role":"user","content":"q"}],"role":"fast","profile":"prof"})");
}

TEST_F(AskThroughDaemon, EndsWithTheDaemonsErrorsAndRefusals) {
    struct Case {
        const char* name;
        json script;
        std::string error;
    } cases[] = {
        {"error frame", json::array({frame("delta", "x"), frame("error", "Проверьте количество сообщений")}),
         "Проверьте количество сообщений"},
        {"ready frame", json::array({frame("ready")}), std::string(kUnexpectedFrame)},
        {"closed mid-answer", json::array({frame("delta", "x")}), std::string(platform::kEndOfData)},
        {"length 0", json::array({{{"length", 0}}}), std::string(kBadLength)},
        {"oversized length", json::array({{{"length", 0x7FFFFFFF}}}), std::string(kBadLength)},
    };
    for (auto& c : cases) {
        // A folder for each case gives each fake daemon a socket path of its own instead of the
        // fixture's.
        RuntimeDir runtime;
        FakeDaemon daemon(runtime.socket(), c.script);
        ASSERT_TRUE(daemon.ok());
        auto got = ask({});  // the daemon, not the client, judges the conversation
        // Deltas already delivered do not soften a failure: in "closed mid-answer" the hook has
        // received "x", yet the result is still an error.
        ASSERT_FALSE(got.result) << c.name;
        EXPECT_EQ(got.result.error().text, c.error) << c.name;
    }
}

TEST_F(AskThroughDaemon, CallbackErrorEndsTheRequest) {
    FakeDaemon daemon(runtime_.socket(), json::array({frame("delta", "1"), frame("delta", "2"), frame("delta", "3"),
                                                      frame("answer", answer_value("t"))}));
    ASSERT_TRUE(daemon.ok());
    // Refusing "2" ends the read loop at once, so "3" and the answer frame are never read and the
    // hook's own error comes back unchanged.
    auto c = ask({{"user", "q"}}, [](std::string_view text) -> Result<void> {
        if (text == "2")
            return fail("вывод закрыт");
        return {};
    });
    EXPECT_EQ(c.result.error().text, "вывод закрыт");
    EXPECT_EQ(c.deltas, (std::vector<std::string>{"1", "2"}));
}

TEST_F(AskThroughDaemon, SilentDaemonFailsAtTheFrameLimit) {
    FakeDaemon daemon(runtime_.socket(), json::array({frame("delta", "x"), {{"sleep", 30}}}));
    ASSERT_TRUE(daemon.ok());
    api::ApiAgent agent = api::build_api_agent();
    std::vector<api::Message> messages{{"user", "q"}};
    // The empty hook is allowed: the delta is read and dropped. The silence after it then exceeds
    // the 200 ms limit, which replaces the default of 345 s.
    auto result = request_answer(agent, messages, api::Role::coder, std::nullopt, {},
                                 {.ask_frame = std::chrono::milliseconds(200)});
    EXPECT_EQ(result.error().text, platform::kPeerSilent);
}

TEST_F(AskThroughDaemon, OversizedAskIsRefusedBeforeAnythingIsSent) {
    FakeDaemon daemon(runtime_.socket(), json::array({frame("ready")}));
    ASSERT_TRUE(daemon.ok());
    // The content alone fills the 2,097,152 bytes allowed, so the JSON around it pushes the
    // payload over the limit and the message is refused while being built.
    auto c = ask({{"user", std::string(kMaxPayload, 'a')}});
    EXPECT_EQ(c.result.error().text, kMessageTooLong);
}

// ORVANE_API_KEY defined, even empty, sends the request directly: the daemon is not asked.
TEST_F(AskThroughDaemon, KeyVariableBypassesTheDaemon) {
    FakeDaemon daemon(runtime_.socket(), json::array({frame("ready")}));
    ASSERT_TRUE(daemon.ok());
    test::ScopedEnv empty_key("ORVANE_API_KEY", "");
    auto c = ask({{"user", "q"}});
    EXPECT_EQ(c.result.error().text, api::kKeyFormatError);
    // The ping ignores the key variable and does reach the daemon. As it is the first request the
    // daemon recorded, no ask came before it, so the ping has to stay after the `ask` call.
    ASSERT_EQ(ping_daemon(), true);
    EXPECT_EQ(daemon.next_request(), R"({"type":"ping"})");
}

TEST_F(AskThroughDaemon, NoDaemonAndNoKeyIsTheKeyStoresError) {
    // Points the session bus at a path that does not exist, so that loading the key fails. The
    // expected text comes from `load_api_key` itself rather than being spelled out here.
    test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    auto expected = api::load_api_key();
    ASSERT_FALSE(expected);
    auto c = ask({});
    EXPECT_EQ(c.result.error().text, expected.error().text);
}

class AskDirect : public test::FakeCloudTest {};

TEST_F(AskDirect, StreamsFromTheCloudWhenNoDaemonListens) {
    RuntimeDir runtime;
    // Supplies the key through the environment, so this test does not depend on a key store.
    test::ScopedEnv key("ORVANE_API_KEY", kKey);
    test::ScopedEnv hooks("ORVANE_TEST_CONNECT_TO", cloud().connect_to());
    test::ScopedEnv ca("ORVANE_TEST_CA_FILE", cloud().ca_file());
    cloud().reply({{"method", "POST"}, {"path", "/chat"}, {"events", test::answer_events({"При", "вет"})}});
    auto c = ask({{"user", "q"}});
    ASSERT_TRUE(c.result) << c.result.error().text;
    EXPECT_EQ(c.result->text, "Привет");
    EXPECT_EQ(c.deltas, (std::vector<std::string>{"При", "вет"}));
    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    // The direct body has neither the `type` nor the `role` field of a daemon ask. Both sides are
    // parsed first, so key order does not matter.
    EXPECT_EQ(json::parse(sent[0].body),
              json::parse(R"({"messages":[{"role":"user","content":"q"}],"profile":"prof"})"));
}

}  // namespace
}  // namespace orvane::daemon
