/*
 * Checks address validation by a table of inputs, each with either the exact error or the complete
 * expected result, and then tests the smaller helpers directly. The table fixes which of the two
 * errors wins as well as the fact of refusal, so moving a check within the validation can fail a
 * row. The browser login test builds its addresses through the same validation, so a fault there
 * shows in it too.
 */
#include "desktop/src/repo_tools/git_address.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

const std::string E1(kBadGitAddress), E2(kNoRepositoryPath);

// An empty error selects the comparison with `expected`; otherwise `expected` is ignored, which is
// why refused rows leave it out.
struct Row {
    std::string input;
    std::string error;  // empty when the address passes
    GitAddress expected{};
};

// `bytes` must be at least 25, the length of the prefix, because the unsigned subtraction would
// wrap below that. For 2048 it appends 2023 letters.
std::string padded_https(std::size_t bytes) {
    std::string text = "https://example.com/team/";
    return text + std::string(bytes - text.size(), 'r');
}

TEST(CheckGitAddress, AcceptsThreeFormsAndRefusesTheRest) {
    // The first row shows what normalising does: outer spaces go and the host is lower-cased, the
    // address keeps "/Repo.git/", and the page ends in "/Repo". Port 443 disappears as the HTTPS
    // default while 8443 stays in both. A leading "-" is fine in a path segment but not in a user
    // or host. Cyrillic path text gets the second error: it is valid UTF-8, so the raw check
    // passes it and the segment check refuses it.
    const Row rows[] = {
        {"  https://GitHub.com/Team/Repo.git/ ",
         "",
         {"https://github.com/Team/Repo.git/", "github.com", "https://github.com/Team/Repo", false}},
        {"https://Example.COM:8443/a/b",
         "",
         {"https://example.com:8443/a/b", "example.com", "https://example.com:8443/a/b"}},
        {"https://example.com:443/a/b.git",
         "",
         {"https://example.com/a/b.git", "example.com", "https://example.com/a/b"}},
        {"https://gitlab.com/g/sub/p", "", {"https://gitlab.com/g/sub/p", "gitlab.com", "https://gitlab.com/g/sub/p"}},
        {"git@github.com:team/repo.git",
         "",
         {"git@github.com:team/repo.git", "github.com", "https://github.com/team/repo", true}},
        {"git@github.com:/team/repo.git",
         "",
         {"git@github.com:/team/repo.git", "github.com", "https://github.com/team/repo", true}},
        {"git@server:team/repo", "", {"git@server:team/repo", "server", std::nullopt, true}},
        {"ssh://git@Host.Example:2222/a/b.git/",
         "",
         {"ssh://git@Host.Example:2222/a/b.git/", "Host.Example", "https://Host.Example/a/b", true}},
        {"ssh://git@host:22/a/.hidden", "", {"ssh://git@host:22/a/.hidden", "host", std::nullopt, true}},
        {"https://example.org:8443/moved/team/shop.git",
         "",
         {"https://example.org:8443/moved/team/shop.git", "example.org", "https://example.org:8443/moved/team/shop"}},
        {"git@github.com:a/-x", "", {"git@github.com:a/-x", "github.com", "https://github.com/a/-x", true}},
        {padded_https(2048), "", {padded_https(2048), "example.com", padded_https(2048)}},
        // credentials, queries, fragments, other schemes
        {"https://user@github.com/a/b", E1},
        {"https://:pw@github.com/a/b", E1},
        {"ssh://git:pw@host/a/b", E1},
        {"https://github.com/a/b?", E1},
        {"https://github.com/a/b#", E1},
        {"https://github.com/a/b?x=1", E1},
        {"git@host:a/b#", E1},
        {"http://github.com/a/b", E1},
        {"git://github.com/a/b", E1},
        {"file:///srv/a/b", E1},
        // dot segments, before any parsing
        {"https://github.com/a/../b", E1},
        {"https://github.com/./a/b", E1},
        {"git@host:a/../b", E1},
        // hosts the parser turns into dots, which the address it answers would not pass again
        {"https:.///github.com/team/repo", E1},
        {"https:..//github.com/team/repo", E1},
        {"https://\u3002/team/repo", E1},
        // user names and hosts that could turn into options
        {"github.com:team/repo", E1},
        {"ssh://github.com/team/repo", E1},
        {"-x@host:a/b", E1},
        {"a=b@host:a/b", E1},
        {"git@-host:a/b", E1},
        {"ssh://-oProxyCommand=x@host/a/b", E1},
        {"ssh://git@-oProxyCommand=x/a/b", E1},
        {"ssh://git@[::1]/a/b", E1},
        {"ssh://git@ho%41st/a/b", E1},
        // characters and length
        {padded_https(2049), E1},
        {"https://github.com/a\t/b", E1},
        {"https://github.com/a\u00a0b/c", E1},
        {"https://github.com/a\\b/c", E1},
        {"https://github.com/a\u0085/c", E1},
        {"https://github.com/a\xff/c", E1},
        // repository paths
        {"https://github.com/a", E2},
        {"https://github.com/", E2},
        {"https://github.com", E2},
        {"https://github.com/a//b", E2},
        {"https://github.com/команда/проект.git", E2},
        {"git@github.com:-oProxyCommand=x/a", E2},
        {"git@github.com:repo", E2},
    };
    for (const Row& row : rows) {
        // The messages below call error() or read the address just when their assertion fails, so
        // the wrong side of the result is not touched on a passing row.
        auto checked = check_git_address(row.input);
        if (row.error.empty()) {
            ASSERT_TRUE(checked) << row.input << ": " << checked.error().text;
            // Compares the whole struct, so the page and the SSH flag are checked along with the
            // address and host.
            EXPECT_EQ(*checked, row.expected) << row.input;
        } else {
            ASSERT_FALSE(checked) << row.input << " passed as " << checked->address;
            EXPECT_EQ(checked.error().text, row.error) << row.input;
        }
    }
}

TEST(CheckGitAddress, NamePartsAndPathSegments) {
    for (std::string_view good : {"git", "a.b-c_d~e", "0x", "Host"})
        EXPECT_TRUE(check_git_name_part(good)) << good;
    // The last entry looks like a Latin "a" but is a non-ASCII letter, whose bytes lie outside the
    // allowed ranges. "_x" and "~x" hold allowed characters and fail by their first one.
    for (std::string_view bad : {"", ".", "..", "-x", "_x", "~x", "a=b", "a b", "a@b", "а"})
        EXPECT_FALSE(check_git_name_part(bad)) << bad;

    // The function answers true for a path to refuse, so the good lists expect false. An empty
    // list is false as well: the minimum of two segments is the caller's rule. "a%20b" fails
    // because "%" is not allowed, without being decoded.
    const std::vector<std::string_view> none, fine{".hidden", "-x", "a~b"}, dotdot{"a", ".."}, empty{"a", ""},
        percent{"a%20b"};
    EXPECT_FALSE(check_git_path_segment(none));
    EXPECT_FALSE(check_git_path_segment(fine));
    EXPECT_TRUE(check_git_path_segment(dotdot));
    EXPECT_TRUE(check_git_path_segment(empty));
    EXPECT_TRUE(check_git_path_segment(percent));
}

TEST(CheckGitAddress, BrowserLoginOnlyForHttpsOnTheTwoServices) {
    // The results are dereferenced unchecked, so these addresses must pass validation. The
    // upper-case host matches because HTTPS hosts are lower-cased before the comparison.
    EXPECT_TRUE(offers_browser_login(*check_git_address("https://GITHUB.com/a/b")));
    EXPECT_TRUE(offers_browser_login(*check_git_address("https://gitlab.com/a/b")));
    EXPECT_FALSE(offers_browser_login(*check_git_address("git@github.com:a/b")));
    EXPECT_FALSE(offers_browser_login(*check_git_address("https://github.com.evil.org/a/b")));
    EXPECT_FALSE(offers_browser_login(*check_git_address("https://www.github.com/a/b")));
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
