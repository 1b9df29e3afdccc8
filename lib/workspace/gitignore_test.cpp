#include "workspace/gitignore.hpp"

#include <gtest/gtest.h>

#include <string>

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

// A "**" that is not a whole name is one "*", also after a literal start of the pattern.
TEST(IgnoreList, DoubleStarInsideANameIsOneStar) {
    auto list = IgnoreList::parse("foo**/bar\n/baz**\n");
    struct Row { const char* path; bool dir; IgnoreVerdict verdict; };
    const Row rows[] = {
        {"foobar", false, IgnoreVerdict::none},     {"foo/bar", false, IgnoreVerdict::ignore},
        {"fooz/bar", false, IgnoreVerdict::ignore}, {"foo/x/bar", false, IgnoreVerdict::none},
        {"baz", true, IgnoreVerdict::ignore},       {"bazaar", false, IgnoreVerdict::ignore},
        {"baz/bba/arr", false, IgnoreVerdict::none}, {"baz/x", true, IgnoreVerdict::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(list.match(row.path, row.dir), row.verdict) << row.path;
}

// Patterns built to make a backtracking matcher try every way of splitting the path: each
// answer comes after work bounded by pattern length times path length (a backtracking
// matcher takes minutes to hours on these rows).
TEST(IgnoreList, HostilePatternsAreAnsweredWithBoundedWork) {
    auto repeat = [](std::string_view part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += part;
        return out;
    };
    const std::string deep_tree = repeat("a/", 9) + "b";
    const std::string long_path = repeat("ab/", 1365) + "c";  // 4 KiB
    struct Row { std::string pattern; std::string path; IgnoreVerdict verdict; };
    const Row rows[] = {
        {repeat("**/", 9) + "x", deep_tree, IgnoreVerdict::none},
        {repeat("**/", 9) + "b", deep_tree, IgnoreVerdict::ignore},
        {repeat("**/", 50) + "z", long_path, IgnoreVerdict::none},
        {repeat("**/", 50) + "c", long_path, IgnoreVerdict::ignore},
        {repeat("**/*", 50) + "z", long_path, IgnoreVerdict::none},
        {repeat("*a", 16), repeat("a", 60) + "b", IgnoreVerdict::none},
        {repeat("*a", 16) + "*", repeat("a", 60) + "b", IgnoreVerdict::ignore},
        {"/" + repeat("**/*\xC3*", 20) + "\xA9", repeat("\xC3\xA9/", 40) + "x", IgnoreVerdict::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IgnoreList::parse(row.pattern).match(row.path, false), row.verdict) << row.pattern;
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
