// The handshake and the catalogue against the scripted server: discovery, every fallback,
// paging and its limits, and what the session keeps.
#include "mcp/catalog.hpp"

#include "core/test_hooks.hpp"
#include "mcp/transport.hpp"
#include "support/mcp_peers.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

using test::McpPeer;
using Methods = std::vector<std::string>;
constexpr auto rule = test::mcp_rule;
constexpr auto result = test::mcp_result;

Json header(const Json& request, std::string_view name) {
    for (const auto& h : request["headers"])
        if (std::string(h[0]) == name)
            return h[1];
    return nullptr;
}

Json resources(int from, int count) {
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back({{"uri", "r://" + std::to_string(i)}, {"name", "r" + std::to_string(i)}});
    return list;
}

Json discovered(Json capabilities) {
    return rule({{"method", "server/discover"}}, result({{"capabilities", capabilities}}));
}

class CatalogPeer : public ::testing::Test {
protected:
    Result<McpOpened> open(McpProgram program = McpProgram::cli, std::optional<std::string> token = std::nullopt) {
        std::optional<core::SecretBuffer> secret;
        if (token)
            secret.emplace(*token);
        return open_mcp_session(peer.url(), std::move(secret), program);
    }
    Methods methods() const { return test::mcp_methods(peer.log()); }

    McpPeer peer{McpPeer::Kind::scripted};
};

TEST_F(CatalogPeer, ListsAfterDiscoveryWithoutInitialising) {
    ASSERT_TRUE(peer.ok());
    peer.script({
        rule({{"method", "server/discover"}},
             {{"headers", {{"Mcp-Session-Id", "not-kept"}}},
              {"json", result({{"capabilities", {{"resources", {}}, {"tools", {}}}}})["json"]}}),
        rule({{"method", "resources/list"}},
             result({{"resources", {{{"uri", "a://1"}, {"name", "one"}, {"description", "d"}}}}})),
        rule({{"method", "tools/list"}}, result({{"tools", {{{"name", "echo"}}}}})),
    });
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(opened->catalog.protocol, "2026-07-28");
    EXPECT_EQ(opened->catalog.resources, (std::vector<Resource>{{"a://1", "one", "d"}}));
    ASSERT_EQ(opened->catalog.tools.size(), 1u);
    EXPECT_EQ(opened->catalog.tools[0].name, "echo");
    EXPECT_FALSE(opened->catalog.truncated);
    EXPECT_EQ(opened->session.resources, opened->catalog.resources);
    EXPECT_FALSE(opened->session.session_id);

    Json log = peer.log();
    EXPECT_EQ(test::mcp_methods(log), (Methods{"server/discover", "resources/list", "tools/list"}));
    EXPECT_EQ(header(log[1], "Mcp-Method"), "resources/list");
    EXPECT_TRUE(Json::parse(std::string(log[1]["body"]))["params"].contains("_meta"));
    EXPECT_TRUE(std::string(log[2]["body"]).starts_with(R"({"id":3,)"));

    close_mcp_session(opened->session);  // no session id: nothing to end
    EXPECT_EQ(methods().size(), 3u);
}

TEST_F(CatalogPeer, FallsBackToInitialiseAndKeepsTheServersSession) {
    ASSERT_TRUE(peer.ok());
    peer.script({
        rule({{"method", "server/discover"}}, {{"status", 400}}),
        rule({{"method", "initialize"}},
             {{"headers", {{"Mcp-Session-Id", "sess-1"}}},
              {"json", result({{"protocolVersion", "2025-06-18"}, {"capabilities", {{"tools", nullptr}}}})["json"]}}),
        rule({{"method", "notifications/initialized"}}, {{"status", 202}}),
        rule({{"method", "tools/list"}}, result({{"tools", {{{"name", "echo"}}}}})),
        rule({{"http", "DELETE"}}, {{"status", 200}}),
    });
    auto opened = open(McpProgram::cli, "tok");
    ASSERT_TRUE(opened) << opened.error().text;
    EXPECT_EQ(opened->catalog.protocol, "2025-06-18");
    EXPECT_TRUE(opened->catalog.resources.empty());
    EXPECT_EQ(opened->catalog.tools.size(), 1u);
    close_mcp_session(opened->session);
    close_mcp_session(opened->session);  // a second close sends nothing

    Json log = peer.log();
    EXPECT_EQ(test::mcp_methods(log),
              (Methods{"server/discover", "initialize", "notifications/initialized", "tools/list", "DELETE"}));
    EXPECT_EQ(log[1]["body"], R"({"id":2,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
                              R"("clientInfo":{"name":"Orvane","version":"0.1.8"},"protocolVersion":"2025-11-25"}})");
    EXPECT_EQ(header(log[1], "MCP-Protocol-Version"), "2025-11-25");
    EXPECT_EQ(header(log[1], "Mcp-Method"), nullptr);
    EXPECT_EQ(log[2]["body"], R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(header(log[i], "MCP-Protocol-Version"), "2025-06-18") << i;
        EXPECT_EQ(header(log[i], "Mcp-Session-Id"), "sess-1") << i;
        EXPECT_EQ(header(log[i], "Authorization"), "Bearer tok") << i;
        EXPECT_EQ(header(log[i], "Mcp-Method"), nullptr) << i;
    }
    EXPECT_EQ(log[4]["body"], "");
}

TEST_F(CatalogPeer, FallsBackOnlyWhenTheServerAsksForIt) {
    ASSERT_TRUE(peer.ok());
    struct Case {
        const char* discover_reply;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"json":{"jsonrpc":"2.0","id":"$id","error":{"code":-32601,"message":"x"}}})", std::nullopt},
        {R"({"status":400,"json":{"jsonrpc":"2.0","id":null,"error":{"code":-32601}}})", std::nullopt},
        {R"({"status":404})", "MCP-сервер не выполнил запрос (HTTP 404)"},
        {R"({"status":500,"json":{"jsonrpc":"2.0","id":null,"error":{"code":-32601}}})",
         "MCP-сервер не выполнил запрос (HTTP 500)"},
        {R"({"status":302,"headers":{"Location":"/other"}})", "MCP-сервер не выполнил запрос (HTTP 302)"},
        {R"({"status":401})", std::string(kAccessDenied)},
    };
    for (const auto& c : cases) {
        peer.reset();
        peer.script({rule({{"method", "server/discover"}}, Json::parse(c.discover_reply)),
                     rule({{"method", "initialize"}}, result({{"protocolVersion", "2025-11-25"}})),
                     rule({{"method", "notifications/initialized"}}, {{"status", 202}})});
        auto opened = open();
        if (c.error) {
            ASSERT_FALSE(opened) << c.discover_reply;
            EXPECT_EQ(opened.error().text, *c.error);
            EXPECT_EQ(methods(), Methods{"server/discover"});
        } else {
            ASSERT_TRUE(opened) << c.discover_reply << opened.error().text;
            EXPECT_EQ(opened->catalog.protocol, "2025-11-25");
            EXPECT_EQ(methods(), (Methods{"server/discover", "initialize", "notifications/initialized"}));
        }
    }
}

TEST_F(CatalogPeer, AFailedInitialisationStillEndsTheServersSession) {
    ASSERT_TRUE(peer.ok());
    struct Case {
        Json init_result;
        int notification_status;
        std::string error;
    } cases[] = {
        {{{"protocolVersion", "2026-07-28"}}, 202, std::string(kBadProtocol)},
        {{{"protocolVersion", "2024-11-05"}}, 202, std::string(kBadProtocol)},
        {{{"serverInfo", {}}}, 202, std::string(kNoProtocol)},
        {{{"protocolVersion", 20251125}}, 202, std::string(kNoProtocol)},
        {nullptr, 202, std::string(kNoProtocol)},
        {{{"protocolVersion", "2025-03-26"}}, 400, std::string(kNotificationRefused)},
    };
    for (const auto& c : cases) {
        peer.reset();
        peer.script({rule({{"method", "server/discover"}}, {{"status", 400}}),
                     rule({{"method", "initialize"}},
                          {{"headers", {{"Mcp-Session-Id", "s"}}}, {"json", result(c.init_result)["json"]}}),
                     rule({{"method", "notifications/initialized"}}, {{"status", c.notification_status}}),
                     rule({{"http", "DELETE"}}, {{"status", 204}})});
        auto opened = open();
        ASSERT_FALSE(opened) << c.init_result;
        EXPECT_EQ(opened.error().text, c.error) << c.init_result;
        Json log = peer.log();
        auto sent = test::mcp_methods(log);
        EXPECT_EQ(std::ranges::count(sent, "DELETE"), 1) << c.init_result;
        EXPECT_EQ(header(log.back(), "Mcp-Session-Id"), "s");
    }
}

TEST_F(CatalogPeer, ReadsPagesWithinTheLimits) {
    ASSERT_TRUE(peer.ok());
    std::string longest(kMaxCursorBytes, 'c');
    struct Case {
        const char* what;
        std::vector<Json> pages;  // rules for resources/list
        std::size_t kept;
        bool truncated;
        std::size_t requests;
    } cases[] = {
        {"a full first page with more to come",
         {rule({{"method", "resources/list"}}, result({{"resources", resources(0, 150)}, {"nextCursor", "n"}}))},
         120,
         true,
         1},
        {"exactly the room and no cursor",
         {rule({{"method", "resources/list"}}, result({{"resources", resources(0, 120)}}))},
         120,
         false,
         1},
        {"exactly the room and a cursor",
         {rule({{"method", "resources/list"}}, result({{"resources", resources(0, 120)}, {"nextCursor", "n"}}))},
         120,
         true,
         1},
        {"a cursor on every page",
         {rule({{"method", "resources/list"}, {"cursor", nullptr}},
               result({{"resources", resources(0, 10)}, {"nextCursor", ""}})),
          rule({{"method", "resources/list"}, {"cursor", ""}},
               result({{"resources", resources(10, 10)}, {"nextCursor", "2"}})),
          rule({{"method", "resources/list"}, {"cursor", "2"}},
               result({{"resources", resources(20, 10)}, {"nextCursor", longest}})),
          rule({{"method", "resources/list"}, {"cursor", longest}},
               result({{"resources", resources(30, 10)}, {"nextCursor", "4"}}))},
         40,
         true,
         4},
        {"a cursor that is no text ends the list",
         {rule({{"method", "resources/list"}, {"cursor", nullptr}},
               result({{"resources", resources(0, 10)}, {"nextCursor", "1"}})),
          rule({{"method", "resources/list"}, {"cursor", "1"}},
               result({{"resources", resources(10, 10)}, {"nextCursor", 7}}))},
         20,
         false,
         2},
    };
    for (const auto& c : cases) {
        peer.reset();
        peer.script({discovered({{"resources", Json::object()}})});
        peer.script(c.pages);
        auto opened = open();
        ASSERT_TRUE(opened) << c.what << ": " << opened.error().text;
        EXPECT_EQ(opened->catalog.resources.size(), c.kept) << c.what;
        EXPECT_EQ(opened->catalog.truncated, c.truncated) << c.what;
        EXPECT_EQ(methods().size(), 1 + c.requests) << c.what;
    }
}

TEST_F(CatalogPeer, RefusesBadPagesAndCursors) {
    ASSERT_TRUE(peer.ok());
    std::string too_long(kMaxCursorBytes + 1, 'c');
    struct Case {
        std::vector<Json> pages;
        std::string_view error;
    } cases[] = {
        {{rule({{"method", "resources/list"}}, result({{"resources", resources(0, 1)}, {"nextCursor", too_long}}))},
         kBadCursor},
        {{rule({{"method", "resources/list"}, {"cursor", nullptr}},
               result({{"resources", resources(0, 1)}, {"nextCursor", "same"}})),
          rule({{"method", "resources/list"}, {"cursor", "same"}},
               result({{"resources", resources(1, 1)}, {"nextCursor", "same"}}))},
         kBadCursor},
        {{rule({{"method", "resources/list"}}, result({{"resources", {{{"uri", 5}, {"name", "x"}}}}}))}, kBadList},
        {{rule({{"method", "resources/list"}}, result(nullptr))}, kBadList},
        {{rule({{"method", "resources/list"}}, result(Json::array()))}, kBadList},
    };
    for (const auto& c : cases) {
        peer.reset();
        peer.script({discovered({{"resources", Json::object()}, {"tools", Json::object()}})});
        peer.script(c.pages);
        auto opened = open();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().text, c.error);
        EXPECT_EQ(std::ranges::count(methods(), "tools/list"), 0);
    }
}

TEST_F(CatalogPeer, ListsOnlyWhatTheCapabilitiesDeclare) {
    ASSERT_TRUE(peer.ok());
    for (Json capabilities : {Json(nullptr), Json("resources"), Json::object()}) {
        peer.reset();
        peer.script({rule({{"method", "server/discover"}}, result({{"capabilities", capabilities}}))});
        auto opened = open();
        ASSERT_TRUE(opened) << capabilities;
        EXPECT_EQ(methods(), Methods{"server/discover"}) << capabilities;
    }
    peer.reset();
    peer.script({rule({{"method", "server/discover"}}, result({{"name", "no capabilities"}}))});
    ASSERT_TRUE(open());
    EXPECT_EQ(methods(), Methods{"server/discover"});
}

TEST_F(CatalogPeer, TheDesktopKeepsSchemasAndFiltersTools) {
    ASSERT_TRUE(peer.ok());
    Json tools = {{{"name", "echo"}, {"inputSchema", {{"type", "object"}}}},
                  {{"name", "echo"}, {"description", "second"}},
                  {{"name", "has space"}},
                  {{"name", "plain"}, {"description", nullptr}}};
    peer.script(
        {discovered({{"tools", Json::object()}}), rule({{"method", "tools/list"}}, result({{"tools", tools}}))});

    auto cli = open(McpProgram::cli);
    ASSERT_TRUE(cli);
    EXPECT_EQ(cli->catalog.tools.size(), 4u);
    EXPECT_TRUE(cli->session.tools.empty());

    auto desktop = open(McpProgram::desktop);
    ASSERT_TRUE(desktop);
    ASSERT_EQ(desktop->catalog.tools.size(), 2u);
    EXPECT_EQ(desktop->catalog.tools[0].input_schema, Json({{"type", "object"}}));
    EXPECT_TRUE(desktop->catalog.tools[1].input_schema.is_null());
    EXPECT_EQ(desktop->session.tools, (std::vector<std::string>{"echo", "plain"}));
}

TEST_F(CatalogPeer, ChecksAddressAndTokenBeforeSendingAnything) {
    ASSERT_TRUE(peer.ok());
    std::string remote_http = "http://127.0.0.2:" + std::to_string(peer.port()) + "/mcp";
    auto address = open_mcp_session(remote_http, core::SecretBuffer("bad token"));
    ASSERT_FALSE(address);
    EXPECT_EQ(address.error().text, kAddressError);
    auto token = open(McpProgram::cli, "bad token");
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().text, kTokenError);
    EXPECT_TRUE(peer.log().empty());

    peer.script({discovered(Json::object())});
    ASSERT_TRUE(open(McpProgram::cli, ""));  // an empty token is no token
    EXPECT_EQ(header(peer.log()[0], "Authorization"), nullptr);
}

TEST(CatalogTls, OpensHttpsSessionsOnlyWithATrustedCertificate) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "needs the test hooks of the dev build";
    McpPeer peer(McpPeer::Kind::scripted_tls);
    ASSERT_TRUE(peer.ok());
    peer.script({discovered(Json::object())});

    auto untrusted = open_mcp_session(peer.url(), std::nullopt);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().text, kUnreachable);

    test::ScopedEnv env("ORVANE_TEST_CA_FILE", peer.ca_file());
    auto local = open_mcp_session(peer.url(), std::nullopt);
    ASSERT_TRUE(local) << local.error().text;

    // A remote host name: the address and the TLS name stay, the connection goes to the peer.
    env.set("ORVANE_TEST_CONNECT_TO", "other.orvane.example:443:127.0.0.1:" + std::to_string(peer.port()));
    auto remote = open_mcp_session("https://other.orvane.example/mcp", core::SecretBuffer("tok"));
    ASSERT_TRUE(remote) << remote.error().text;
    Json log = peer.log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(header(log[1], "Host"), "other.orvane.example");
    EXPECT_EQ(header(log[1], "Authorization"), "Bearer tok");
}

}  // namespace
}  // namespace orvane::mcp
