/*
 * Drives both body readers and the helpers around them with literal replies, checking which
 * message is picked, where the byte limit bites and what text the user gets. `read_stream` and
 * `read_json` run a reader through its full life, feeding first and finishing last, so most cases
 * are just a body and an expected outcome. For a stream, three outcomes are kept apart: an error,
 * a clean end without an answer, and an answer.
 */
#include "mcp/reply.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

// Feeds `body` in chunks of `chunk` bytes, then ends it.
Result<std::optional<Json>> read_stream(std::string_view body, std::uint64_t id = 7, std::size_t chunk = 3) {
    EventStreamReader reader(id);
    // The default of 3 bytes splits field names, JSON tokens and line ends across calls. Reading
    // stops at the first error or answer, so `finish` runs only when the whole body gave neither.
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        auto answer = reader.feed(body.substr(at, chunk));
        if (!answer || *answer)
            return answer;
    }
    return reader.finish();
}

// Two events carry id 7 with a result; `ok` being true shows that the first one wins. It also has
// no space after `data:` and ends in CRLF, which must read the same as LF.
TEST(EventStreamReader, PassesOverOtherMessagesToTheAnswer) {
    std::string body =
        "event: message\nid: 1\n"
        "data: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\",\"params\":{}}\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":99,\"method\":\"sampling/createMessage\"}\n\n"
        ": a comment\n"
        "data: not json\n\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":7}\n\n"  // right id, but neither result nor error
        "data:{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"ok\":true}}\r\n\r\n"
        "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"ok\":false}}\n\n";
    // One byte at a time parts each CR from its LF; 4096 holds the whole body in a single chunk.
    for (std::size_t chunk : {1u, 5u, 4096u}) {
        auto answer = read_stream(body, 7, chunk);
        ASSERT_TRUE(answer && *answer) << chunk;
        EXPECT_EQ((**answer)["result"]["ok"], true) << chunk;
    }
}

// The comment line between the two `data` lines does not close the event, so the parts join with a
// line feed into one object. No line end follows the last part, so the answer comes out of
// `finish`.
TEST(EventStreamReader, JoinsDataLinesAndReadsTheLastEventWithoutBlankLine) {
    auto joined = read_stream("data: {\"jsonrpc\":\"2.0\",\n: comment\ndata:  \"id\":7,\"error\":{}}");
    ASSERT_TRUE(joined && *joined);
    EXPECT_TRUE((**joined).contains("error"));

    // One space after the colon is dropped, a second one is part of the value (JSON space).
    auto spaced = read_stream("data:  {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}\n\n");
    ASSERT_TRUE(spaced && *spaced);
}

// Each body must end as a success holding nothing, not as an error. Field names are
// case-sensitive, and without a colon the whole line is the name. The other rows break the message
// itself: id as a string, a fraction or negative, `jsonrpc` as a number, or an array around the
// object.
TEST(EventStreamReader, IgnoresWhatIsNotExactlyData) {
    const char* ignored[] = {
        "Data: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}\n\n",
        "data {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}\n\n",
        "data: {\"jsonrpc\":\"2.0\",\"id\":\"7\",\"result\":1}\n\n",
        "data: {\"jsonrpc\":\"2.0\",\"id\":7.0,\"result\":1}\n\n",
        "data: {\"jsonrpc\":\"2.0\",\"id\":-7,\"result\":1}\n\n",
        "data: {\"jsonrpc\":2.0,\"id\":7,\"result\":1}\n\n",
        "data: [{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}]\n\n",
        "\n\n\n",
    };
    for (const char* body : ignored) {
        auto answer = read_stream(body);
        ASSERT_TRUE(answer) << body;
        EXPECT_FALSE(*answer) << body;
    }
}

TEST(EventStreamReader, CountsBytesAsTheyArrive) {
    // Exactly the limit without an answer: no message; one byte more: the size error.
    std::string filler = ": " + std::string(kMaxReplyBytes - 3, 'x') + "\n";
    // Two bytes for the colon and space, the limit minus 3 for the filler and one line feed add up
    // to 524288.
    ASSERT_EQ(filler.size(), kMaxReplyBytes);
    auto at_limit = read_stream(filler, 7, 65536);
    ASSERT_TRUE(at_limit);
    EXPECT_FALSE(*at_limit);
    auto over = read_stream(filler + "\n", 7, 65536);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, kStreamTooLarge);

    // One endless line is refused as soon as it passes the limit, not buffered whole first.
    EventStreamReader reader(7);
    std::string block(64 * 1024, 'y');
    std::size_t fed = 0;
    Result<std::optional<Json>> last = std::nullopt;
    // `fed` grows only after an accepted block. Eight blocks of 65536 make exactly 524288, so the
    // ninth is refused and `fed` stays at the limit. The bound of twice the limit ends the loop
    // even if nothing is ever refused.
    while (fed <= 2 * kMaxReplyBytes && (last = reader.feed(block)))
        fed += block.size();
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error().text, kStreamTooLarge);
    EXPECT_LE(fed, kMaxReplyBytes);
}

// The bad bytes sit in a comment line, which is otherwise ignored, and a valid answer follows; the
// error still comes first because lines are handled in order.
TEST(EventStreamReader, RefusesALineThatIsNotUtf8) {
    auto answer = read_stream(": \xff\xfe\n\ndata: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":1}\n\n");
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().text.empty());
}

std::optional<Json> read_json(std::string_view body, std::uint16_t status, std::uint64_t id = 3) {
    JsonBodyReader reader(id);
    EXPECT_TRUE(reader.feed(body));
    return reader.finish(status);
}

// A matching id is enough with any status here, even 500. A null or missing id passes with 400 and
// 404 but not with 200. The row with `id` twice fails although both values match, because the
// strict parser refuses duplicate keys.
TEST(JsonBodyReader, PicksTheMessageByIdAndStatus) {
    struct Case {
        const char* body;
        std::uint16_t status;
        bool message;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":3,"result":{}})", 200, true},
        {R"({"jsonrpc":"2.0","id":3,"error":{"code":-1}})", 200, true},
        {R"({"jsonrpc":"2.0","id":3,"result":{}})", 500, true},
        {R"({"jsonrpc":"2.0","id":"3","result":{}})", 200, false},
        {R"({"jsonrpc":"2.0","id":3.5,"result":{}})", 200, false},
        {R"({"jsonrpc":"2.0","id":4,"result":{}})", 200, false},
        {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600}})", 400, true},
        {R"({"jsonrpc":"2.0","error":{"code":-32600}})", 404, true},
        {R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600}})", 200, false},
        {R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600}})", 400, false},
        {R"({"jsonrpc":"1.0","id":3,"result":{}})", 200, false},
        {R"({"id":3,"result":{}})", 200, false},
        {R"([{"jsonrpc":"2.0","id":3,"result":{}}])", 200, false},
        {R"({"jsonrpc":"2.0","id":3,"id":3,"result":{}})", 200, false},
        {"not json", 200, false},
        {"", 400, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_json(c.body, c.status).has_value(), c.message) << c.body << " " << c.status;
}

// At a little over 200000 bytes the body is well under the size limit, so `feed` accepts it and it
// is the parser's depth bound that turns it down, without an error.
TEST(JsonBodyReader, PassesOverDeeplyNestedDocuments) {
    std::string deep =
        R"({"jsonrpc":"2.0","id":3,"result":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(read_json(deep, 200));
}

// The limit is inclusive and counts across calls: 524287 bytes plus one are accepted, and one more
// is refused.
TEST(JsonBodyReader, RefusesMoreThanTheLimit) {
    JsonBodyReader reader(1);
    ASSERT_TRUE(reader.feed(std::string(kMaxReplyBytes - 1, ' ')));
    ASSERT_TRUE(reader.feed(" "));
    auto over = reader.feed(" ");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, kReplyTooLarge);
}

// 256 bytes is the longest value kept. The Cyrillic letter is two bytes, both outside visible
// ASCII; an empty header counts the same as a missing one.
TEST(ReplyHeaders, KeepOnlyUsableSessionIds) {
    EXPECT_EQ(accepted_session_id(std::string(256, 'a'))->view(), std::string(256, 'a'));
    EXPECT_FALSE(accepted_session_id(std::string(257, 'a')));
    EXPECT_FALSE(accepted_session_id("a b"));
    EXPECT_FALSE(accepted_session_id("a\tb"));
    EXPECT_FALSE(accepted_session_id("\xd0\xb8"));
    EXPECT_FALSE(accepted_session_id(""));
    EXPECT_FALSE(accepted_session_id(std::nullopt));
}

McpReply reply(std::uint16_t status, std::optional<Json> message) {
    return McpReply{core::SecretBuffer("sid"), std::move(message), status};
}

// The status is judged before the message: 403 and 500 give an error although `ok` holds a result.
// With 200 and an `error` object the text names the HTTP status, and the server's "boom" does not
// appear.
TEST(McpErrorFromResponse, GivesTheResultOrTheUsersText) {
    Json ok = Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"a":1}})");
    Json refused = Json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-1,"message":"boom"}})");

    EXPECT_EQ(*mcp_error_from_response(reply(200, ok)), Json({{"a", 1}}));
    EXPECT_EQ(mcp_error_from_response(reply(403, ok)).error().text, kAccessDenied);
    EXPECT_EQ(mcp_error_from_response(reply(401, std::nullopt)).error().text, kAccessDenied);
    EXPECT_EQ(mcp_error_from_response(reply(200, refused)).error().text, "MCP-сервер не выполнил запрос (HTTP 200)");
    EXPECT_EQ(mcp_error_from_response(reply(500, ok)).error().text, "MCP-сервер не выполнил запрос (HTTP 500)");
    EXPECT_EQ(mcp_error_from_response(reply(302, std::nullopt)).error().text,
              "MCP-сервер не выполнил запрос (HTTP 302)");
}

}  // namespace
}  // namespace orvane::mcp
