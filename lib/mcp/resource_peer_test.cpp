// Reading resources from real MCP servers (the SDK fixture in both reply modes and the
// reference "everything" server) and from the scripted server for what real ones never do.
#include "mcp/resource.hpp"

#include "guard/secret_guard.hpp"
#include "mcp/catalog.hpp"
#include "mcp/transport.hpp"
#include "support/mcp_peers.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using test::McpPeer;
constexpr auto rule = test::mcp_rule;
constexpr auto result = test::mcp_result;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

void read_everything_from(McpPeer::Kind kind) {
    McpPeer peer(kind);
    ASSERT_TRUE(peer.ok());
    auto opened = open_mcp_session(peer.url(), core::SecretBuffer("tok-9"));
    ASSERT_TRUE(opened) << opened.error().text;
    McpSession& session = opened->session;
    EXPECT_EQ(opened->catalog.protocol, "2025-11-25");
    std::vector<std::string> uris, tools;
    for (const auto& r : opened->catalog.resources)
        uris.push_back(r.uri);
    for (const auto& t : opened->catalog.tools)
        tools.push_back(t.name);
    EXPECT_EQ(uris, (std::vector<std::string>{"fixture://readme", "fixture://logo", "fixture://parts", "fixture://long",
                                              "fixture://key"}));
    EXPECT_EQ(tools, (std::vector<std::string>{"echo", "time"}));
    EXPECT_EQ(opened->catalog.resources[0].description, "Project notes");
    ASSERT_TRUE(session.session_id);

    auto readme = read_mcp_resource(session, "fixture://readme");
    ASSERT_TRUE(readme) << readme.error().text;
    EXPECT_EQ(readme->name, "readme");
    EXPECT_EQ(readme->text, "Привет from the fixture");
    EXPECT_FALSE(readme->truncated);

    EXPECT_EQ(read_mcp_resource(session, "fixture://parts")->text, "first\n\nsecond");
    EXPECT_EQ(read_mcp_resource(session, "fixture://logo").error().text, kNoResourceText);
    EXPECT_EQ(read_mcp_resource(session, "fixture://key").error().text, guard::kSecretRefusal);
    auto cut = read_mcp_resource(session, "fixture://long");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->text, repeat("ж", kMaxTextChars));
    EXPECT_TRUE(cut->truncated);

    std::uint64_t used = session.next_id;
    for (const char* unlisted : {"fixture://README", "fixture://readme/", ""})
        EXPECT_EQ(read_mcp_resource(session, unlisted).error().text, kUnlistedResource);
    EXPECT_EQ(session.next_id, used);  // refused without a request

    // The desktop's tool calls go through the same transport, named by the tool.
    auto called = mcp_request(session, "tools/call", {{"name", "echo"}, {"arguments", {{"text", "эхо"}}}}, "echo");
    ASSERT_TRUE(called);
    auto echoed = mcp_error_from_response(std::move(*called));
    ASSERT_TRUE(echoed) << echoed.error().text;
    EXPECT_EQ((*echoed)["content"][0]["text"], "эхо");

    std::string sid(session.session_id->view());
    close_mcp_session(session);
    close_mcp_session(session);
    Json log = peer.log();
    EXPECT_EQ(log["sessions"], Json::array({sid}));
    EXPECT_EQ(log["deletes"], Json::array({sid}));
    for (const auto& authorization : log["authorization"])
        EXPECT_EQ(authorization, "Bearer tok-9");
}

TEST(ResourcePeer, ReadsFromTheSdkServerAnsweringWithEventStreams) { read_everything_from(McpPeer::Kind::sdk_events); }

TEST(ResourcePeer, ReadsFromTheSdkServerAnsweringWithJson) { read_everything_from(McpPeer::Kind::sdk_json); }

TEST(ResourcePeer, ReadsFromTheEverythingServer) {
    McpPeer peer(McpPeer::Kind::everything);
    ASSERT_TRUE(peer.ok());
    auto opened = open_mcp_session(peer.url(), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().text;
    const McpCatalog& catalog = opened->catalog;
    EXPECT_EQ(catalog.protocol, "2025-11-25");
    EXPECT_FALSE(catalog.resources.empty());
    EXPECT_LE(catalog.resources.size(), kMaxListEntries);
    EXPECT_FALSE(catalog.tools.empty());

    int texts = 0;
    for (const Resource& resource : catalog.resources) {
        auto read = read_mcp_resource(opened->session, resource.uri);
        if (read) {
            EXPECT_EQ(read->name, resource.name);
            EXPECT_FALSE(read->text.empty());
            ++texts;
        } else {
            EXPECT_EQ(read.error().text, kNoResourceText) << resource.uri;  // binary ones
        }
        if (texts == 2)
            break;
    }
    EXPECT_EQ(texts, 2);
    close_mcp_session(opened->session);
    EXPECT_FALSE(opened->session.session_id);
}

class ResourceScripted : public ::testing::Test {
protected:
    // A session whose catalogue lists `listed`, after discovery under "2026-07-28".
    McpOpened open(std::vector<Resource> listed, McpProgram program = McpProgram::cli) {
        Json entries = Json::array();
        for (const auto& r : listed)
            entries.push_back({{"uri", r.uri}, {"name", r.name}});
        peer.script({rule({{"method", "server/discover"}}, result({{"capabilities", {{"resources", {}}}}})),
                     rule({{"method", "resources/list"}}, result({{"resources", entries}}))});
        auto opened = open_mcp_session(peer.url(), std::nullopt, program);
        EXPECT_TRUE(opened) << opened.error().text;
        return std::move(*opened);
    }
    void reply_to_read(Json reply) { peer.script({rule({{"method", "resources/read"}}, std::move(reply))}); }
    Json contents(std::vector<Json> items) { return result({{"contents", items}}); }

    McpPeer peer{McpPeer::Kind::scripted};
};

TEST_F(ResourceScripted, JoinsTextItemsAndCountsCharacters) {
    ASSERT_TRUE(peer.ok());
    auto opened = open({{"файл://один", "один", std::nullopt}});
    struct Case {
        std::vector<Json> items;
        std::string text;
        bool truncated;
    } cases[] = {
        {{{{"text", "A"}}, {{"blob", "AA=="}}, {{"text", 5}}, Json("B"), {{"text", "C"}}}, "A\n\nC", false},
        {{{{"text", "  padded  "}}}, "  padded  ", false},
        {{{{"text", repeat("я", kMaxTextChars)}}}, repeat("я", kMaxTextChars), false},
        {{{{"text", repeat("я", kMaxTextChars - 1)}}, {{"text", "x"}}}, repeat("я", kMaxTextChars - 1) + "\n", true},
    };
    for (const auto& c : cases) {
        peer.reset();
        reply_to_read(contents(c.items));
        auto read = read_mcp_resource(opened.session, "файл://один");
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(read->text, c.text);
        EXPECT_EQ(read->truncated, c.truncated);
        EXPECT_EQ(read->name, "один");
    }
    // Under "2026-07-28" the uri travels in Mcp-Name, encoded because it is not ASCII.
    Json request = peer.log()[0];
    auto name = std::ranges::find_if(request["headers"], [](const Json& h) { return h[0] == "Mcp-Name"; });
    ASSERT_NE(name, request["headers"].end());
    EXPECT_EQ((*name)[1], mcp_header_name("файл://один"));
}

TEST_F(ResourceScripted, RefusesRepliesWithoutUsableText) {
    ASSERT_TRUE(peer.ok());
    std::string token = "ghp_" + std::string(36, 'a');
    auto opened = open({{"r://1", "plain", std::nullopt}, {"r://2", "holds " + token, std::nullopt}});
    Json refused = {{"jsonrpc", "2.0"}, {"id", "$id"}, {"error", {{"code", -32002}, {"message", "gone"}}}};
    struct Case {
        const char* uri;
        Json reply;
        std::string error;
    } cases[] = {
        {"r://1", contents({}), std::string(kNoResourceText)},
        {"r://1", contents({{{"text", " \n\t "}}}), std::string(kNoResourceText)},
        {"r://1", result({{"other", 1}}), std::string(kNoContents)},
        {"r://1", result({{"contents", "text"}}), std::string(kNoContents)},
        {"r://1", Json{{"json", refused}}, "MCP-сервер не выполнил запрос (HTTP 200)"},
        {"r://1", contents({{{"text", "Authorization: Bearer " + std::string(20, 'x')}}}),
         std::string(guard::kSecretRefusal)},
        {"r://2", contents({{{"text", "harmless"}}}), std::string(guard::kSecretRefusal)},
    };
    for (const auto& c : cases) {
        peer.reset();
        reply_to_read(c.reply);
        auto read = read_mcp_resource(opened.session, c.uri);
        ASSERT_FALSE(read) << c.reply;
        EXPECT_EQ(read.error().text, c.error) << c.reply;
    }
}

TEST_F(ResourceScripted, TheDesktopNamesAnEmptyReplyItsOwnWay) {
    ASSERT_TRUE(peer.ok());
    auto opened = open({{"r://1", "one", std::nullopt}}, McpProgram::desktop);
    reply_to_read(contents({}));
    EXPECT_EQ(read_mcp_resource(opened.session, "r://1").error().text, kNoReplyText);
}

}  // namespace
}  // namespace orvane::mcp
