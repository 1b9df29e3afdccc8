// mcp_request against the scripted server: what goes on the wire, and how replies of every
// shape come back.
#include "mcp/transport.hpp"

#include "support/mcp_peers.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using test::McpPeer;

constexpr auto rule = test::mcp_rule;
constexpr auto answer = test::mcp_result;

McpSession session_on(const McpPeer& peer, std::string_view protocol = kDiscoveryProtocol) {
    McpSession session;
    session.address = *check_mcp_address(peer.url());
    session.client = std::make_unique<net::HttpClient>(mcp_http_options());
    session.protocol = protocol;
    return session;
}

// The request headers that the MCP client sets, in the order they arrived.
std::vector<std::pair<std::string, std::string>> mcp_headers_of(const Json& request) {
    static const std::set<std::string> ours = {
        "accept", "mcp-protocol-version", "authorization", "mcp-session-id", "mcp-method", "mcp-name", "content-type"};
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& h : request["headers"]) {
        std::string lower = h[0];
        std::ranges::transform(lower, lower.begin(), ::tolower);
        if (ours.contains(lower))
            out.emplace_back(h[0], h[1]);
    }
    return out;
}

class TransportPeer : public ::testing::Test {
protected:
    McpPeer peer{McpPeer::Kind::scripted};
};

TEST_F(TransportPeer, SendsTheBodyAndHeadersInOrderUnderTheDiscoveryProtocol) {
    ASSERT_TRUE(peer.ok());
    peer.script({rule({{"method", "resources/read"}}, answer({{"ok", true}}))});
    McpSession session = session_on(peer);
    session.token = core::SecretBuffer("tok-1");
    session.session_id = core::SecretBuffer("sid-1");

    auto first =
        mcp_request(session, "resources/read", {{"uri", "file:///a b"}, {"_meta", {{"mine", 1}}}}, "file:///a b");
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(*mcp_error_from_response(std::move(*first)), Json({{"ok", true}}));
    auto second = mcp_request(session, "resources/read", {{"uri", " lead"}}, " lead");
    ASSERT_TRUE(second);

    Json log = peer.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["body"], R"({"id":1,"jsonrpc":"2.0","method":"resources/read","params":{"_meta":{)"
                              R"("io.modelcontextprotocol/clientCapabilities":{},)"
                              R"("io.modelcontextprotocol/clientInfo":{"name":"Orvane","version":"0.1.8"},)"
                              R"("io.modelcontextprotocol/protocolVersion":"2026-07-28"},"uri":"file:///a b"}})");
    std::vector<std::pair<std::string, std::string>> expected{
        {"Accept", "application/json, text/event-stream"},
        {"MCP-Protocol-Version", "2026-07-28"},
        {"Authorization", "Bearer tok-1"},
        {"Mcp-Session-Id", "sid-1"},
        {"Mcp-Method", "resources/read"},
        {"Mcp-Name", "file:///a b"},
        {"Content-Type", "application/json; charset=utf-8"},
    };
    EXPECT_EQ(mcp_headers_of(log[0]), expected);
    EXPECT_TRUE(std::string(log[1]["body"]).starts_with(R"({"id":2,)"));
    EXPECT_EQ(mcp_headers_of(log[1])[5], std::make_pair(std::string("Mcp-Name"), std::string("=?base64?IGxlYWQ=?=")));
}

TEST_F(TransportPeer, AddsNothingOfTheNewProtocolUnderAnOlderOne) {
    ASSERT_TRUE(peer.ok());
    peer.script({rule({{"method", "tools/call"}}, answer(Json::object()))});
    McpSession session = session_on(peer, "2025-11-25");
    ASSERT_TRUE(mcp_request(session, "tools/call", {{"_meta", {{"mine", 1}}}}, "echo"));

    Json log = peer.log();
    EXPECT_EQ(log[0]["body"], R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"_meta":{"mine":1}}})");
    std::vector<std::pair<std::string, std::string>> expected{
        {"Accept", "application/json, text/event-stream"},
        {"MCP-Protocol-Version", "2025-11-25"},
        {"Content-Type", "application/json; charset=utf-8"},
    };
    EXPECT_EQ(mcp_headers_of(log[0]), expected);
}

TEST_F(TransportPeer, ReadsEventStreamsAndStopsAtTheAnswer) {
    ASSERT_TRUE(peer.ok());
    Json progress = {{"jsonrpc", "2.0"}, {"method", "notifications/progress"}, {"params", Json::object()}};
    Json answer_event = {{"jsonrpc", "2.0"}, {"id", "$id"}, {"result", {{"n", 1}}}};
    // The server keeps the stream open after answering: the client must not wait for its end.
    peer.script({rule({{"method", "a"}}, {{"events", {progress, ": ping\n\n", answer_event}},
                                          {"hold", true},
                                          {"headers", {{"Mcp-Session-Id", "s-42"}}},
                                          {"content_type", "text/event-stream; charset=utf-8"}}),
                 rule({{"method", "b"}}, {{"endless", true}}), rule({{"method", "c"}}, {{"events", {progress}}})});
    McpSession session = session_on(peer);

    auto held = mcp_request(session, "a", Json::object());
    ASSERT_TRUE(held) << held.error().text;
    ASSERT_TRUE(held->message);
    EXPECT_EQ((*held->message)["result"]["n"], 1);
    EXPECT_EQ(held->session_id->view(), "s-42");

    auto endless = mcp_request(session, "b", Json::object());
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().text, kStreamTooLarge);

    auto unanswered = mcp_request(session, "c", Json::object());
    ASSERT_TRUE(unanswered);
    EXPECT_FALSE(unanswered->message);
    EXPECT_EQ(mcp_error_from_response(std::move(*unanswered)).error().text, "MCP-сервер не выполнил запрос (HTTP 200)");
    EXPECT_EQ(session.next_id, 3u);  // the failed request used its id too
}

TEST_F(TransportPeer, TurnsRefusalsAndOversizedRepliesIntoTheUsersTexts) {
    ASSERT_TRUE(peer.ok());
    Json ok = answer({{"fine", true}});
    peer.script({
        rule({{"method", "forbidden"}}, {{"status", 403}, {"json", ok["json"]}}),
        rule({{"method", "unauthorised"}}, {{"status", 401}}),
        rule({{"method", "moved"}}, {{"status", 302}, {"headers", {{"Location", "/elsewhere"}}}}),
        rule({{"method", "huge"}}, {{"raw", std::string(kMaxReplyBytes + 1, ' ')}}),
        rule({{"method", "error"}},
             {{"json", {{"jsonrpc", "2.0"}, {"id", "$id"}, {"error", {{"code", -1}, {"message", "secret detail"}}}}}}),
        rule({{"method", "capitals"}}, {{"content_type", "TEXT/EVENT-STREAM"}, {"json", ok["json"]}}),
    });
    McpSession session = session_on(peer);
    auto outcome = [&](std::string_view method) -> Result<Json> {
        auto reply = mcp_request(session, method, Json::object());
        if (!reply)
            return std::unexpected(reply.error());
        return mcp_error_from_response(std::move(*reply));
    };
    EXPECT_EQ(outcome("forbidden").error().text, kAccessDenied);
    EXPECT_EQ(outcome("unauthorised").error().text, kAccessDenied);
    EXPECT_EQ(outcome("moved").error().text, "MCP-сервер не выполнил запрос (HTTP 302)");
    EXPECT_EQ(outcome("huge").error().text, kReplyTooLarge);
    EXPECT_EQ(outcome("error").error().text, "MCP-сервер не выполнил запрос (HTTP 200)");
    EXPECT_EQ(*outcome("capitals"), Json({{"fine", true}}));
    EXPECT_EQ(peer.log().size(), 6u);  // the redirect was not followed
}

TEST(Transport, ReportsAnUnreachableServer) {
    McpSession session;
    session.address = *check_mcp_address("http://127.0.0.1:1/mcp");
    session.client = std::make_unique<net::HttpClient>(mcp_http_options());
    auto reply = mcp_request(session, "server/discover", Json::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().text, kUnreachable);
    EXPECT_EQ(session.next_id, 1u);
}

}  // namespace
}  // namespace orvane::mcp
