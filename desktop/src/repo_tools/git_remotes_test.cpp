/*
 * Checks the parser on handmade listings, without running Git, and then the JSON text the overview
 * record is written as.
 */
#include "desktop/src/repo_tools/git_remotes.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

using namespace std::string_literals;

// Each record meets a different branch of the parser, and only three of the seven come out as
// remotes.
TEST(ReadRemoteListing, KeepsCheckedRemotesInGitsOrder) {
    // The `s` suffix makes these `std::string` literals, which keep the NUL bytes; a plain literal
    // would end at the first one.
    const std::string output =
        "remote.origin.url\nhttps://user@github.com/a/b\0"s    // refused, still an origin
        "remote.up.stream.url\nhttps://GitHub.com/a/b.git\0"s  // a dotted name
        "remote.ssh.url\ngit@github.com:a/b.git\0"s
        "remote.lab.url\nhttps://gitlab.com/g/p\0"s
        "remote.no-feed.url\0"s                       // no line feed: skipped
        "branch.main.url\nhttps://github.com/a/b\0"s  // not a remote key
        "remote.url\nhttps://github.com/a/b\0"s;      // shorter than 11 bytes
    const RemoteListing listing = read_remote_listing(output);
    EXPECT_TRUE(listing.has_origin);
    // The SSH remote has a web page too, but no browser login.
    const std::vector<GitRemote> expected = {
        {"up.stream", "https://github.com/a/b.git", "https://github.com/a/b", true},
        {"ssh", "git@github.com:a/b.git", "https://github.com/a/b", false},
        {"lab", "https://gitlab.com/g/p", "https://gitlab.com/g/p", true},
    };
    EXPECT_EQ(listing.remotes, expected);
}

// r0 to r24 go in and r19 is the twentieth, so the cut drops the tail and not the head.
TEST(ReadRemoteListing, KeepsTheFirstTwentyAndWritesTheKeysInOrder) {
    std::string output;
    for (int i = 0; i < 25; ++i)
        output += "remote.r" + std::to_string(i) + ".url\nhttps://example.org/a/b\0"s;
    const RemoteListing listing = read_remote_listing(output);
    ASSERT_EQ(listing.remotes.size(), 20u);
    EXPECT_EQ(listing.remotes.back().name, "r19");
    EXPECT_FALSE(listing.has_origin);
    // An empty listing is valid input: no remotes and no origin.
    EXPECT_FALSE(read_remote_listing("").has_origin);

    // Compared as text to fix the order of the keys and to show that a missing site is written as
    // null, not left out.
    GitOverview overview{true, {{"o", "git@h:a/b", std::nullopt, false}}, true, false};
    EXPECT_EQ(core::json::compact(overview),
              R"({"found":true,"remotes":[{"name":"o","address":"git@h:a/b","site":null,"browser_login":false}],)"
              R"("has_origin":true,"credential_manager":false})");
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
