#include "mcp/address.hpp"

#include <gtest/gtest.h>

namespace orvane::mcp {
namespace {

TEST(CheckMcpAddress, AcceptsHttpsAndLocalHttp) {
    const char* accepted[] = {
        "https://mcp.example.com/mcp",
        "HTTPS://mcp.example.com",
        "https://mcp.example.com:8443/a/b",
        "http://localhost/mcp",
        "http://localhost:3001",
        "HTTP://127.0.0.1:3001/mcp",
        "http://[::1]:8080/",
        "https://[2001:db8::1]/mcp",
        "https://127.0.0.1/x",
        "https://mcp.example.com/a@b/c",  // an "@" in the path is no user information
        "https://mcp.example.com/%D0%BF",
    };
    for (const char* address : accepted) {
        auto checked = check_mcp_address(address);
        ASSERT_TRUE(checked) << address;
        EXPECT_EQ(checked->text, address);
    }
}

TEST(CheckMcpAddress, TrimsAndMeasuresAfterTrimming) {
    auto checked = check_mcp_address("  http://localhost:3001/mcp\n ");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->text, "http://localhost:3001/mcp");
    EXPECT_EQ(checked->parts.authority, "localhost:3001");
    EXPECT_TRUE(checked->local);

    std::string base = "https://mcp.example.com/";
    std::string longest = base + std::string(kMaxAddressBytes - base.size(), 'a');
    EXPECT_TRUE(check_mcp_address(" " + longest + " "));
    EXPECT_FALSE(check_mcp_address(longest + "a"));
}

TEST(CheckMcpAddress, RefusesWhatMayHideCredentialsOrSurprises) {
    const char* refused[] = {
        "http://example.com/mcp",  // plain http to a remote host
        "http://LOCALHOST/mcp",    // local means exactly these bytes
        "http://127.0.0.2/mcp",
        "http://[::2]/mcp",
        "http://localhost.example.com/",
        "https://user@mcp.example.com/",
        "https://user:secret@mcp.example.com/",
        "https://mcp.example.com/mcp?",
        "https://mcp.example.com/mcp?a=1",
        "https://mcp.example.com/mcp#top",
        "https://mcp.example.com\\mcp",
        "https://mcp.example.com/m\tcp",
        "https://mcp.example.com/m\ncp",
        "https://mcp.example.com/m\u0085cp",
        "https:///mcp",
        "https:/mcp",
        "mcp.example.com/mcp",
        "ftp://mcp.example.com/",
        "ws://localhost/",
        "https://mcp.example.com:99999/",
        "https://mcp example.com/",
        "https://[::1/",
        "https://[zz::1]/",
        "",
        "   ",
    };
    for (const char* address : refused) {
        auto checked = check_mcp_address(address);
        ASSERT_FALSE(checked) << address;
        EXPECT_EQ(checked.error().text, kAddressError) << address;
    }
}

TEST(CheckMcpToken, AcceptsVisibleAsciiUpToTheLimit) {
    auto longest = check_mcp_token(core::SecretBuffer(std::string(kMaxTokenBytes, 'x')));
    ASSERT_TRUE(longest);
    ASSERT_TRUE(longest->has_value());
    EXPECT_EQ((*longest)->size(), kMaxTokenBytes);

    auto none = check_mcp_token(std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    auto empty = check_mcp_token(core::SecretBuffer(std::string_view()));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->has_value());  // an empty token is no token

    const std::string refused[] = {std::string(kMaxTokenBytes + 1, 'x'), "a b", "a\tb", "токен",
                                   std::string("a\0b", 3)};
    for (const auto& token : refused) {
        auto checked = check_mcp_token(core::SecretBuffer(token));
        ASSERT_FALSE(checked) << token;
        EXPECT_EQ(checked.error().text, kTokenError);
    }
}

}  // namespace
}  // namespace orvane::mcp
