/*
 * Pins the texts that cross the bridge: which page messages are taken, what error a refused one
 * gets, and how replies and page scripts look. Messages are written as raw JSON, independent of
 * the script that builds them in the page. Error sentences spelled out here are compared in full,
 * so rewording one in the protocol code means changing it here too.
 */
#include "bridge_protocol.hpp"
#include <gtest/gtest.h>

using namespace orvane::desktop::host;

namespace {
constexpr std::string_view kToken = "t0ken";
}

TEST(PageMessage, ReadsCallsAndChannelCloses) {
    auto call = parse_page_message(
        R"({"token":"t0ken","kind":"invoke","name":"read_file","args":{"path":"a","searchQuery":null}})", kToken);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->kind, PageMessage::Kind::invoke);
    EXPECT_EQ(call->name, "read_file");
    EXPECT_EQ(call->args, Json::parse(R"({"path":"a","searchQuery":null})"));

    auto close = parse_page_message(R"({"token":"t0ken","kind":"close","channel":7})", kToken);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, PageMessage::Kind::close_channel);
    EXPECT_EQ(close->channel, 7u);
}

TEST(PageMessage, RefusesWhatTheBridgeScriptDoesNotSend) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string bad = "The page sent a malformed bridge message";
    const std::string refused = "This page may not call commands";
    // The token is checked before the kind: an absent, wrong or non-string token gets the refusal
    // although the rest is in order, while text that is not a JSON object is malformed before any
    // token can be read.
    const Case cases[] = {
        {R"({"kind":"invoke","name":"x","args":{}})", refused},
        {R"({"token":"other","kind":"invoke","name":"x","args":{}})", refused},
        {R"({"token":7,"kind":"invoke","name":"x","args":{}})", refused},
        {R"({"token":"t0ken","kind":"invoke","name":"","args":{}})", bad},
        {R"({"token":"t0ken","kind":"invoke","args":{}})", bad},
        {R"({"token":"t0ken","kind":"invoke","name":"x","args":[1]})", "Command x takes one object of arguments"},
        {R"({"token":"t0ken","kind":"invoke","name":"x"})", "Command x takes one object of arguments"},
        {R"({"token":"t0ken","kind":"close","channel":-1})", bad},
        {R"({"token":"t0ken","kind":"close","channel":"1"})", bad},
        {R"({"token":"t0ken","kind":"other"})", bad},
        {R"(["t0ken"])", bad},
        {R"({"token":"t0ken",)", bad},
        {"", bad},
    };
    for (const auto& [text, error] : cases) {
        auto message = parse_page_message(text, kToken);
        ASSERT_FALSE(message) << text;
        EXPECT_EQ(message.error().text, error) << text;
    }
    EXPECT_FALSE(parse_page_message(R"({"token":"","kind":"invoke","name":"x","args":{}})", ""));
}

TEST(PageMessage, BoundsNesting) {
    // The brackets sit inside `args`, itself inside the message, so nested(100) is 102 levels
    // deep: two objects and a hundred arrays.
    auto nested = [](int depth) {
        return R"({"token":"t0ken","kind":"invoke","name":"x","args":{"a":)" + std::string(depth, '[') +
               std::string(depth, ']') + "}}";
    };
    EXPECT_TRUE(parse_page_message(nested(100), kToken));
    // The size check comes before parsing, so these 200,000 brackets have to stay under
    // kMaxPageMessageBytes for the nesting error to appear.
    auto deep = parse_page_message(nested(100000), kToken);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text, "The page sent a bridge message nested too deeply");
}

TEST(Envelopes, CarryValueOrErrorText) {
    // Keys come out sorted whatever order they were given in, which is why `a` precedes `b` here
    // and `error` precedes `ok` below.
    EXPECT_EQ(reply_value(Json{{"b", 1}, {"a", nullptr}}), R"({"ok":true,"value":{"a":null,"b":1}})");
    EXPECT_EQ(reply_value(nullptr), R"({"ok":true,"value":null})");
    EXPECT_EQ(reply_error("Откройте папку проекта"), R"({"error":"Откройте папку проекта","ok":false})");
    // Invalid UTF-8 from a file never throws on the way to the page.
    EXPECT_EQ(reply_value(std::string("a\xff")), "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}");
}

TEST(ChannelArgument, NamesTheKeyOnError) {
    // `stream` has the form that a page channel serializes to; `bad` fails because its id is a
    // string, and `num` because a bare number is not a channel.
    Json args = Json::parse(R"({"stream":{"__orvane_channel__":3},"bad":{"__orvane_channel__":"3"},"num":3})");
    EXPECT_EQ(channel_id(args, "stream").value(), 3u);
    EXPECT_EQ(channel_id(args, "sources").error().text, "missing required key sources");
    EXPECT_EQ(channel_id(args, "bad").error().text, "invalid type for key bad: expected a channel");
    EXPECT_EQ(channel_id(args, "num").error().text, "invalid type for key num: expected a channel");
}

TEST(PageScripts, AreBuiltFromJsonLiterals) {
    EXPECT_EQ(deliver_script(2, 10, {"1", R"("a")", "{}"}), R"(window.__ORVANE_BRIDGE__.deliver(2,10,[1,"a",{}]))");
    // Only the double quote is escaped; the apostrophe and `</script>` pass as they are, since
    // this text is evaluated as a script and not placed in HTML.
    EXPECT_EQ(emit_script("browser-download", "https://x/'\"</script>"),
              R"(window.__ORVANE_BRIDGE__.emit("browser-download","https://x/'\"</script>"))");
    // The quote in the token must come out escaped, or it would end the string literal in the
    // script.
    std::string script = bridge_script("ab\"c");
    EXPECT_NE(script.find(R"(const token = "ab\"c";)"), std::string::npos);
    EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
}

// A call is taken up to the limit and refused one byte beyond it, with the sentence the page
// shows; the bridge script answers the same sentence without posting such a message.
TEST(PageMessage, TakesCallsUpToTheMessageLimit) {
    // Each padding `a` is one byte, so head, padding and tail add up to the limit exactly.
    const std::string head = R"({"token":"t0ken","kind":"invoke","name":"ask","args":{"text":")", tail = "\"}}";
    std::string text = head + std::string(kMaxPageMessageBytes - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(text.size(), kMaxPageMessageBytes);
    EXPECT_TRUE(parse_page_message(text, kToken));
    // The extra letter goes into the string value, so the text stays valid JSON and only its size
    // can be the cause.
    text.insert(head.size(), "a");
    EXPECT_EQ(parse_page_message(text, kToken).error().text, kPageMessageTooLarge);

    const std::string script = bridge_script("t0ken");
    EXPECT_NE(script.find("text.length > " + std::to_string(kMaxPageMessageBytes)), std::string::npos);
    EXPECT_NE(script.find(to_json_text(Json(reply_error(kPageMessageTooLarge)))), std::string::npos);
}
