#include "workspace/gitignore.hpp"

#include <gtest/gtest.h>

namespace orvane::workspace {
namespace {

TEST(GlobMatch, FollowsGitWildmatchInPathMode) {
    struct Row { const char* pattern; const char* text; bool match; };
    const Row rows[] = {
        {"foo", "foo", true}, {"foo", "bar", false}, {"", "", true}, {"???", "foo", true},
        {"??", "foo", false}, {"*", "foo", true}, {"f*", "foo", true}, {"*f", "foo", false},
        {"*foo*", "foo", true}, {"*ob*a*r*", "foobar", true}, {"*ab", "aaaaaaabababab", true},
        {"foo\\*", "foo*", true}, {"foo\\*bar", "foobar", false}, {"f\\\\oo", "f\\oo", true},
        {"foo\\", "foo", false}, {"*[al]?", "ball", true}, {"[ten]", "ten", false},
        {"**[!te]", "ten", true}, {"**[!ten]", "ten", false}, {"t[a-g]n", "ten", true},
        {"t[!a-g]n", "ten", false}, {"t[!a-g]n", "ton", true}, {"t[^a-g]n", "ton", true},
        {"a[]]b", "a]b", true}, {"a[]-]b", "a-b", true}, {"a[]-]b", "a]b", true},
        {"a[]-]b", "aab", false}, {"a[]a-]b", "aab", true}, {"]", "]", true},
        {"a[b", "a[b", false},
        // "*", "?" and classes stop at "/"; "**" spans folders only as a whole name.
        {"foo*bar", "foo/baz/bar", false}, {"foo**bar", "foo/baz/bar", false},
        {"foo?bar", "foo/bar", false}, {"foo[/]bar", "foo/bar", false},
        {"foo/**/bar", "foo/baz/bar", true}, {"foo/**/bar", "foo/bar", true},
        {"foo/**/bar", "foo/b/a/z/bar", true}, {"**/foo", "foo", true}, {"**/foo", "a/b/foo", true},
        {"foo/**", "foo/a/b", true}, {"foo/**", "foo", false}, {"*/foo", "bar/foo", true},
        {"*/foo", "a/bar/foo", false}, {"*/*/*", "foo/bba/arr", true},
        {"*/*/*", "foo/bb/aa/rr", false}, {"**/**/**", "foo/bb/aa/rr", true},
        {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt", true},
        {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txtz", false},
        {"f[^eiu][^eiu][^eiu][^eiu][^eiu]r", "foo-bar", true},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*",
         "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", true},
        // Character classes, ASCII only.
        {"[[:alpha:]][[:digit:]][[:upper:]]", "a1B", true},
        {"[[:digit:][:upper:][:space:]]", "a", false}, {"[[:digit:][:upper:][:space:]]", "A", true},
        {"[[:xdigit:]]", "f", true}, {"[a-c[:digit:]x-z]", "5", true},
        {"[a-c[:digit:]x-z]", "q", false}, {"[[:digi:]]", "1", false},
        {"[[:alpha:]]", "\xc3\xa9", false}, {"[\\]]", "]", true}, {"[\\-a]", "-", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(glob_match(row.pattern, row.text), row.match) << row.pattern << " ~ " << row.text;
}

TEST(IgnoreList, LastMatchingLineWins) {
    auto list = IgnoreList::parse("*.log\n!keep.log\n/build/\ndocs/*.md\n# comment\n\n");
    struct Row { const char* path; bool dir; IgnoreVerdict verdict; };
    const Row rows[] = {
        {"a.log", false, IgnoreVerdict::ignore},    {"src/a.log", false, IgnoreVerdict::ignore},
        {"keep.log", false, IgnoreVerdict::keep},   {"src/keep.log", false, IgnoreVerdict::keep},
        {"build", true, IgnoreVerdict::ignore},     {"build", false, IgnoreVerdict::none},
        {"src/build", true, IgnoreVerdict::none},   {"docs/a.md", false, IgnoreVerdict::ignore},
        {"docs/x/a.md", false, IgnoreVerdict::none}, {"x/docs/a.md", false, IgnoreVerdict::none},
        {"# comment", false, IgnoreVerdict::none},  {"main.c", false, IgnoreVerdict::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(list.match(row.path, row.dir), row.verdict) << row.path;
}

TEST(IgnoreList, ReadsLinesAsGitDoes) {
    // BOM, CRLF, escaped and unescaped trailing spaces, escaped "!" and "#".
    auto list = IgnoreList::parse("\xEF\xBB\xBF" "a\r\nb  \nc\\ \n\\!d\n\\#e\nf \\\n");
    EXPECT_EQ(list.match("a", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("b", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("c ", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("c", false), IgnoreVerdict::none);
    EXPECT_EQ(list.match("!d", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("#e", false), IgnoreVerdict::ignore);
    EXPECT_TRUE(IgnoreList::parse("# only\n\n   \n!\n/\n").empty());
}

}  // namespace
}  // namespace orvane::workspace
