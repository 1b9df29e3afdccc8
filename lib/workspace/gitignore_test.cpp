/*
 * Checks the matcher in three ways: against a table of expected answers, against the git program,
 * and against short hand-written lists. The table feeds both a direct glob test and a comparison
 * in which its rows become ignore-file lines, judged once by the list code and once by git. For
 * that comparison the list is applied folder by folder, because a single query does not look at
 * parent folders while git does. Only the comparison needs /usr/bin/git and a temporary
 * repository; the other tests work in memory.
 */
#include "workspace/gitignore.hpp"

#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvane::workspace {
namespace {

// `match` is the answer of glob_match alone. The comparison with git does not use it, because an
// ignore line can differ: glob "a" does not match "foo/a", yet the line "a" ignores that path by
// its last name.
struct GlobRow {
    const char* pattern;
    const char* text;
    bool match;
};

// Git's wildmatch cases in path mode and ripgrep's glob cases with a literal separator (the
// way both read ignore files).
const std::vector<GlobRow>& glob_rows() {
    // Built on the first call and shared by both tests that read it. Backslashes are doubled by
    // C++: the row written "[\\\\-^]" is the pattern [\\-^], a range from "\" (0x5C) to "^"
    // (0x5E), which takes "]" (0x5D) but not "[" (0x5B).
    static const std::vector<GlobRow> rows = {
        {"foo", "foo", true},
        {"foo", "bar", false},
        {"", "", true},
        {"???", "foo", true},
        {"??", "foo", false},
        {"*", "foo", true},
        {"f*", "foo", true},
        {"*f", "foo", false},
        {"*foo*", "foo", true},
        {"*ob*a*r*", "foobar", true},
        {"*ab", "aaaaaaabababab", true},
        {"foo\\*", "foo*", true},
        {"foo\\*bar", "foobar", false},
        {"f\\\\oo", "f\\oo", true},
        {"foo\\", "foo", false},
        {"*[al]?", "ball", true},
        {"[ten]", "ten", false},
        {"**[!te]", "ten", true},
        {"**[!ten]", "ten", false},
        {"t[a-g]n", "ten", true},
        {"t[!a-g]n", "ten", false},
        {"t[!a-g]n", "ton", true},
        {"t[^a-g]n", "ton", true},
        {"a[]]b", "a]b", true},
        {"a[]-]b", "a-b", true},
        {"a[]-]b", "a]b", true},
        {"a[]-]b", "aab", false},
        {"a[]a-]b", "aab", true},
        {"]", "]", true},
        {"a[b", "a[b", false},
        // "*", "?" and classes stop at "/"; "**" spans folders only as a whole name.
        {"foo*bar", "foo/baz/bar", false},
        {"foo**bar", "foo/baz/bar", false},
        {"foo?bar", "foo/bar", false},
        {"foo[/]bar", "foo/bar", false},
        {"foo/**/bar", "foo/baz/bar", true},
        {"foo/**/bar", "foo/bar", true},
        {"foo/**/bar", "foo/b/a/z/bar", true},
        {"**/foo", "foo", true},
        {"**/foo", "a/b/foo", true},
        {"foo/**", "foo/a/b", true},
        {"foo/**", "foo", false},
        {"*/foo", "bar/foo", true},
        {"*/foo", "a/bar/foo", false},
        {"*/*/*", "foo/bba/arr", true},
        {"*/*/*", "foo/bb/aa/rr", false},
        {"**/**/**", "foo/bb/aa/rr", true},
        {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt", true},
        {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txtz", false},
        {"f[^eiu][^eiu][^eiu][^eiu][^eiu]r", "foo-bar", true},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", true},
        // Character classes, ASCII only.
        {"[[:alpha:]][[:digit:]][[:upper:]]", "a1B", true},
        {"[[:digit:][:upper:][:space:]]", "a", false},
        {"[[:digit:][:upper:][:space:]]", "A", true},
        {"[[:xdigit:]]", "f", true},
        {"[a-c[:digit:]x-z]", "5", true},
        {"[a-c[:digit:]x-z]", "q", false},
        {"[[:digi:]]", "1", false},
        {"[[:alpha:]]", "\xc3\xa9", false},
        {"[\\]]", "]", true},
        {"[\\-a]", "-", true},
        // More of Git's cases.
        {"foo/**/**/bar", "foo/baz/bar", true},
        {"foo/**/**/bar", "foo/b/a/z/bar", true},
        {"foo/**/**/bar", "foo/bar", true},
        {"foo[^a-z]bar", "foo/bar", false},
        {"f[^eiu][^eiu][^eiu][^eiu][^eiu]r", "foo/bar", false},
        {"**/foo", "XXX/foo", true},
        {"**/foo", "bar/baz/foo", true},
        {"**/bar*", "foo/bar/baz", false},
        {"**/bar/*", "deep/foo/bar/baz", true},
        {"**/bar/*", "deep/foo/bar/baz/", false},
        {"**/bar/**", "deep/foo/bar/baz/", true},
        {"**/bar/*", "deep/foo/bar", false},
        {"**/bar/**", "deep/foo/bar/", true},
        {"**/bar**", "foo/bar/baz", false},
        {"*/bar/**", "foo/bar/baz/x", true},
        {"*/bar/**", "deep/foo/bar/baz/x", false},
        {"**/bar/*/*", "deep/foo/bar/baz/x", true},
        {"a[c-c]st", "acrt", false},
        {"a[c-c]rt", "acrt", true},
        {"[!]-]", "]", false},
        {"[!]-]", "a", true},
        {"\\", "", false},
        {"\\", "\\", false},
        {"*/\\", "XXX/\\", false},
        {"*/\\\\", "XXX/\\", true},
        {"@foo", "@foo", true},
        {"@foo", "foo", false},
        {"\\[ab]", "[ab]", true},
        {"[[]ab]", "[ab]", true},
        {"[[:]ab]", "[ab]", true},
        {"[[::]ab]", "[ab]", false},
        {"[[:digit]ab]", "[ab]", true},
        {"[\\[:]ab]", "[ab]", true},
        {"\\??\\?b", "?a?b", true},
        {"\\a\\b\\c", "abc", true},
        {"", "foo", false},
        {"**/t[o]", "foo/bar/baz/to", true},
        {"[[:digit:][:upper:][:space:]]", "1", true},
        {"[[:digit:][:upper:][:spaci:]]", "1", false},
        {"[[:digit:][:upper:][:space:]]", " ", true},
        {"[[:digit:][:upper:][:space:]]", ".", false},
        {"[[:digit:][:punct:][:space:]]", ".", true},
        {"[[:xdigit:]]", "5", true},
        {"[[:xdigit:]]", "D", true},
        {"[[:alnum:][:alpha:][:blank:][:cntrl:][:digit:][:graph:][:lower:][:print:][:punct:][:space:][:upper:][:xdigit:"
         "]]",
         "_", true},
        {"[^[:alnum:][:alpha:][:blank:][:cntrl:][:digit:][:lower:][:space:][:upper:][:xdigit:]]", ".", true},
        {"[a-c[:digit:]x-z]", "b", true},
        {"[a-c[:digit:]x-z]", "y", true},
        {"[\\\\-^]", "]", true},
        {"[\\\\-^]", "[", false},
        {"[\\-_]", "-", true},
        {"[\\]]", "\\]", false},
        {"[\\]]", "\\", false},
        {"a[]b", "ab", false},
        {"a[]b", "a[]b", false},
        {"ab[", "ab[", false},
        {"[!", "ab", false},
        {"[-", "ab", false},
        {"[-]", "-", true},
        {"[a-", "-", false},
        {"[!a-", "-", false},
        {"[--A]", "-", true},
        {"[--A]", "5", true},
        {"[ --]", " ", true},
        {"[ --]", "$", true},
        {"[ --]", "-", true},
        {"[ --]", "0", false},
        {"[---]", "-", true},
        {"[------]", "-", true},
        {"[a-e-n]", "j", false},
        {"[a-e-n]", "-", true},
        {"[!------]", "a", true},
        {"[]-a]", "[", false},
        {"[]-a]", "^", true},
        {"[!]-a]", "^", false},
        {"[!]-a]", "[", true},
        {"[a^bc]", "^", true},
        {"[a-]b]", "-b]", true},
        {"[\\]", "\\", false},
        {"[\\\\]", "\\", true},
        {"[!\\\\]", "\\", false},
        {"[A-\\\\]", "G", true},
        {"b*a", "aaabbb", false},
        {"*ba*", "aabcaa", false},
        {"[,]", ",", true},
        {"[\\\\,]", ",", true},
        {"[\\\\,]", "\\", true},
        {"[,-.]", "-", true},
        {"[,-.]", "+", false},
        {"[,-.]", "-.]", false},
        {"[\\1-\\3]", "2", true},
        {"[\\1-\\3]", "3", true},
        {"[\\1-\\3]", "4", false},
        {"[[-\\]]", "\\", true},
        {"[[-\\]]", "[", true},
        {"[[-\\]]", "]", true},
        {"[[-\\]]", "-", false},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-X-70-iso8859-1", false},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-/-70-iso8859-1", false},
        {"XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*", "XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1", true},
        {"XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*", "XXX/adobe/courier/bold/o/normal//12/120/75/75/X/70/iso8859/1", false},
        {"*/*/*", "foo", false},
        {"*/*/*", "foo/bar", false},
        {"*X*i", "abcXdefXghi", true},
        {"*X*i", "ab/cXd/efXg/hi", false},
        {"*/*X*/*/*i", "ab/cXd/efXg/hi", true},
        {"**/*X*/**/*i", "ab/cXd/efXg/hi", true},
        {"fo", "foo", false},
        {"foo/bar", "foo/bar", true},
        {"foo/*", "foo/bar", true},
        {"foo/*", "foo/bba/arr", false},
        {"foo/**", "foo/bba/arr", true},
        {"foo*", "foo/bba/arr", false},
        {"foo**", "foo/bba/arr", false},
        {"foo/*arr", "foo/bba/arr", false},
        {"foo/**arr", "foo/bba/arr", false},
        {"foo/*z", "foo/bba/arr", false},
        {"foo/**z", "foo/bba/arr", false},
        {"*Xg*i", "ab/cXd/efXg/hi", false},
        {"[A-Z]", "a", false},
        {"[a-z]", "A", false},
        {"[[:upper:]]", "a", false},
        {"[[:lower:]]", "A", false},
        {"[B-Za]", "A", false},
        {"[B-Za]", "a", true},
        {"[B-a]", "A", false},
        {"[B-a]", "a", true},
        {"[Z-y]", "z", false},
        {"[Z-y]", "Z", true},
        // ripgrep's cases: "**/" begins a name and matches whole folders only.
        {"a*b*c", "abc", true},
        {"abc*abc*abc", "abcabcabcabcabcabcabc", true},
        {"a*a*a*a*a*a*a*a*a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {"a*b[xyz]c*d", "abxcdbxcddd", true},
        {"*.rs", ".rs", true},
        {"some/**/needle.txt", "some/needle.txt", true},
        {"some/**/needle.txt", "some/one/two/needle.txt", true},
        {"some/**/**/needle.txt", "some/needle.txt", true},
        {"some/**/**/needle.txt", "some/one/two/needle.txt", true},
        {"**", "abcde", true},
        {"**", "", true},
        {"**", ".asdf", true},
        {"**", "/x/.asdf", true},
        {"**/test", "one/two/test", true},
        {"**/test", "test", true},
        {"/**/test", "/one/two/test", true},
        {"/**/test", "/test", true},
        {"**/.*", ".abc", true},
        {"**/.*", "abc/.abc", true},
        {"**/foo/bar", "foo/bar", true},
        {".*/**", ".abc/abc", true},
        {"test/**", "test/", true},
        {"test/**", "test/one/two", true},
        {"some/*/needle.txt", "some/one/needle.txt", true},
        {"_[[]_[]]_[?]_[*]_!_", "_[_]_?_*_!_", true},
        {"a[!0-9]b", "a_b", true},
        {"[a-c-]", "b", true},
        {"a*b*c", "abcd", false},
        {"abc*abc*abc", "abcabcabcabcabcabcabca", false},
        {"some/**/needle.txt", "some/other/notthis.txt", false},
        {"some/**/**/needle.txt", "some/other/notthis.txt", false},
        {"/**/test", "test", false},
        {"/**/test", "/one/notthis", false},
        {"/**/test", "/notthis", false},
        {"**/.*", "ab.c", false},
        {"**/.*", "abc/ab.c", false},
        {".*/**", "a.bc", false},
        {".*/**", "abc/a.bc", false},
        {"[!-]", "-", false},
        {"*hello.txt", "some/path/to/hello.txt", false},
        {"a", "foo/a", false},
        {"./foo", "foo", false},
        {"**/foo", "foofoo", false},
        {"**/foo/bar", "foofoo/bar", false},
        {"/*.c", "mozilla-sha1/sha1.c", false},
        {"*.c", "mozilla-sha1/sha1.c", false},
        {"**/m4/ltoptions.m4", "csharp/src/packages/repositories.config", false},
        {"some/*/needle.txt", "some/needle.txt", false},
        {"some/*/needle.txt", "some/one/two/needle.txt", false},
        {".*/**", ".abc", false},
        {"**/foo/**", "wat/src/afoo/bar/baz", false},
        {"**/foo/**", "wat/src/fooa/bar/baz", false},
        {"**/foo/**", "wat/src/foo/bar/baz", true},
        {"**/foo/bar", "foo/src/bar", false},
        {"a/**/b", "a/xb", false},
        {"a/**/b", "ax/b", false},
        {"**/**/*", "a/foo.rs", true},
        {"**/**/foo", "afoo", false},
        {"**/a/**/b", "xa/b", false},
    };
    return rows;
}

// Uses EXPECT so that one run reports every row that differs. A row worth tracing is "**[!te]" on
// "ten": the stars are not followed by "/" or the end, so they act as one "*", which eats "te" and
// leaves "n" to the bracket.
TEST(GlobMatch, FollowsGitWildmatchInPathMode) {
    for (const auto& row : glob_rows())
        EXPECT_EQ(glob_match(row.pattern, row.text), row.match) << row.pattern << " ~ " << row.text;
}

// One line of an ignore file and a path below the file's folder.
struct IgnoreRow {
    // Holds a single line without its line feed: parse() accepts an unterminated last line, and
    // git_leaves_out adds the line feed when it writes the file.
    std::string line;
    // Relative, with no "/" at either end, since git_leaves_out puts a folder name and "/" in
    // front of it.
    std::string path;
    // For git this decides whether the path is created on disk as a folder; for left_out it is
    // handed to match() for the path itself, the folders above being folders anyway.
    bool is_dir = false;
};

// What a listing makes of the row: the path is left out when it or a folder above it is
// ignored (a listing never enters an ignored folder).
bool left_out(const IgnoreRow& row) {
    const auto list = IgnoreList::parse(row.line);
    // For "a/b/c" this asks about "a", then "a/b", both as folders. The first ignored one settles
    // the matter, so a "!" line for something below it cannot bring the path back; none and keep
    // both let the walk go on.
    for (auto slash = row.path.find('/'); slash != std::string::npos; slash = row.path.find('/', slash + 1))
        if (list.match(std::string_view(row.path).substr(0, slash), true) == IgnoreVerdict::ignore)
            return true;
    return list.match(row.path, row.is_dir) == IgnoreVerdict::ignore;
}

// Asks real Git whether it leaves out each row's path: every row gets a folder of its own
// with the line as its .gitignore, and one `git check-ignore` answers for all of them.
std::vector<bool> git_leaves_out(const std::vector<IgnoreRow>& rows) {
    namespace fs = std::filesystem;
    // Everything git reads lies below this folder, so the object has to live until the last git
    // run is over.
    test::TempFolder temp;
    const auto top = temp / "repo";
    // Stays empty, so that git finds no user configuration or global ignore file in it.
    fs::create_directories(temp / "home");
    auto env = platform::Environment::inherit();
    // A global ignore file of the user running the tests would add patterns that left_out knows
    // nothing about, so both places git looks for one are moved to the empty home. The system-wide
    // configuration is switched off for the same reason.
    env.set("HOME", (temp / "home").string());
    env.set("XDG_CONFIG_HOME", (temp / "home" / ".config").string());
    env.set("GIT_CONFIG_NOSYSTEM", "1");
    // If inherited, for example when the tests run from a git hook, these two would point git at
    // another repository than the one made here.
    env.remove("GIT_DIR");
    env.remove("GIT_WORK_TREE");
    std::string paths;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row's index is written into the folder name and read back from git's answer, so the
        // result does not depend on the order of the answers.
        const auto folder = "r" + std::to_string(i);
        fs::create_directories(top / folder);
        // Binary mode keeps the bytes of the line as they are. The stream is a temporary that
        // closes at the end of this statement, so the file is complete before git starts.
        std::ofstream(top / folder / ".gitignore", std::ios::binary) << rows[i].line << '\n';
        // Only folders are made. Git judges a file's path by its name without the file being
        // there, but it has to find a folder on disk to know that a path without a trailing "/" is
        // one.
        if (rows[i].is_dir)
            fs::create_directories(top / folder / rows[i].path);
        // The zero is appended as a char; as the string literal "\0" it would add nothing. Ending
        // paths this way goes with -z below and spares any quoting of odd bytes in them.
        paths += folder + '/' + rows[i].path + '\0';
    }
    // Captures env and top by reference, so both have to be complete before the first call.
    auto git = [&](std::vector<std::string> args, std::string_view input) {
        platform::Command command{
            .program = "/usr/bin/git", .args = std::move(args), .timeout = std::chrono::seconds(60)};
        command.env = env;
        command.cwd = top;
        command.input = input;
        auto result = platform::run_process(command);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // lambda has to return a string. A failed run yields an empty string, which then also
        // fails the field count below.
        EXPECT_TRUE(result) << result.error().text;
        return result ? result->out.bytes : std::string();
    };
    // Has to precede check-ignore, which works only inside a repository. The working directory
    // already exists, as the loop above created it along with the row folders.
    git({"init", "-q", "."}, "");
    // -z -v -n: source, line number, pattern and path, each ended by a zero byte; an
    // empty pattern or one that begins with "!" leaves the path in.
    const auto out = git({"check-ignore", "--no-index", "--stdin", "-z", "-v", "-n"}, paths);
    std::vector<std::string> fields;
    // Empty fields are kept, since they are what an unmatched path consists of; dropping them
    // would shift all later groups of four. With out = "a\0\0b\0" the fields are "a", "" and "b".
    for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(out.substr(at, end - at));
    // A row that git gives no answer for stays false, that is, not left out.
    std::vector<bool> verdicts(rows.size(), false);
    EXPECT_EQ(fields.size(), 4 * rows.size());
    // The bound i + 3 skips an incomplete group at the end, so a short answer fails the count
    // above without reading past the fields.
    for (std::size_t i = 0; i + 3 < fields.size(); i += 4) {
        const auto& path = fields[i + 3];
        // In "r12/foo/bar" the first "/" is at 3, so two characters from position 1 give "12" and
        // row 12. An index beyond the rows makes at() throw instead of writing out of bounds.
        const auto index = std::stoul(path.substr(1, path.find('/') - 1));
        // A pattern starting with an escaped "!" begins with "\" in this field, so it still counts
        // as one that ignores.
        verdicts.at(index) = !fields[i + 2].empty() && !fields[i + 2].starts_with('!');
    }
    return verdicts;
}

// Every case of the table above that can stand in an ignore file is also asked of Git, once
// as written and once anchored with a leading "/", with the path below the file's folder.
TEST(IgnoreList, LeavesOutWhatGitLeavesOutOnTheGlobCases) {
    std::vector<IgnoreRow> rows;
    for (const auto& row : glob_rows()) {
        const std::string_view pattern = row.pattern, text = row.text;
        // Drops rows that would change meaning or have no path to ask about: an empty pattern
        // makes no line, a leading "/" would be doubled below, and a trailing "/" restricts the
        // line to folders. Texts that are empty, begin or end with "/", contain "//" or are "." or
        // ".." do not name a plain entry below the row's folder.
        if (pattern.empty() || pattern.starts_with('/') || pattern.ends_with('/') || text.empty() ||
            text.starts_with('/') || text.ends_with('/') || text.find("//") != std::string_view::npos || text == "." ||
            text == "..")
            continue;
        // The leading "/" forces the comparison with the whole path, while the bare form may go by
        // the last name. For pattern "a" and text "foo/a", the line "/a" leaves the path in and
        // "a" leaves it out, so the two lines exercise different branches of IgnoreList::matches.
        rows.push_back({"/" + std::string(pattern), std::string(text)});
        // At the start of a line these two characters mean re-include and comment; behind the "/"
        // added above they are ordinary, so only the bare form is skipped.
        if (!pattern.starts_with('!') && !pattern.starts_with('#'))
            rows.push_back({std::string(pattern), std::string(text)});
    }
    // Asked once for all rows, so git is started twice in total rather than for each row.
    const auto git = git_leaves_out(rows);
    // Fatal on purpose, because git[i] is indexed by the row number below.
    ASSERT_EQ(git.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(left_out(rows[i]), git[i]) << rows[i].line << " ~ " << rows[i].path;
}

TEST(IgnoreList, LastMatchingLineWins) {
    // Four patterns remain, as the comment and the empty line yield none. "keep.log" fits both
    // "*.log" and "!keep.log"; the search starts from the end of the list, meets the "!" line
    // first and answers keep.
    auto list = IgnoreList::parse("*.log\n!keep.log\n/build/\ndocs/*.md\n# comment\n\n");
    struct Row {
        const char* path;
        bool dir;
        IgnoreVerdict verdict;
    };
    const Row rows[] = {
        {"a.log", false, IgnoreVerdict::ignore},     {"src/a.log", false, IgnoreVerdict::ignore},
        {"keep.log", false, IgnoreVerdict::keep},    {"src/keep.log", false, IgnoreVerdict::keep},
        {"build", true, IgnoreVerdict::ignore},      {"build", false, IgnoreVerdict::none},
        {"src/build", true, IgnoreVerdict::none},    {"docs/a.md", false, IgnoreVerdict::ignore},
        {"docs/x/a.md", false, IgnoreVerdict::none}, {"x/docs/a.md", false, IgnoreVerdict::none},
        {"# comment", false, IgnoreVerdict::none},   {"main.c", false, IgnoreVerdict::none},
    };
    for (const auto& row : rows)
        EXPECT_EQ(list.match(row.path, row.dir), row.verdict) << row.path;
}

// A "**" that is not a whole name is one "*", also after a literal start of the pattern.
TEST(IgnoreList, DoubleStarInsideANameIsOneStar) {
    auto list = IgnoreList::parse("foo**/bar\n/baz**\n");
    struct Row {
        const char* path;
        bool dir;
        IgnoreVerdict verdict;
    };
    // On "fooz/bar" the star eats "z"; on "foo/x/bar" it eats nothing, "/" matches, and "x" is not
    // "b". The folder "baz/x" gets none although "baz" is ignored, because match() does not look
    // at the folders above.
    const Row rows[] = {
        {"foobar", false, IgnoreVerdict::none},      {"foo/bar", false, IgnoreVerdict::ignore},
        {"fooz/bar", false, IgnoreVerdict::ignore},  {"foo/x/bar", false, IgnoreVerdict::none},
        {"baz", true, IgnoreVerdict::ignore},        {"bazaar", false, IgnoreVerdict::ignore},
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
        for (int i = 0; i < times; ++i)
            out += part;
        return out;
    };
    const std::string deep_tree = repeat("a/", 9) + "b";
    const std::string long_path = repeat("ab/", 1365) + "c";  // 4 KiB
    // Owns its strings, because they are put together at run time and pointers into the
    // temporaries would dangle.
    struct Row {
        std::string pattern;
        std::string path;
        IgnoreVerdict verdict;
    };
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
    // No clock is read: a matcher whose work explodes shows up as a test that does not finish.
    for (const auto& row : rows)
        EXPECT_EQ(IgnoreList::parse(row.pattern).match(row.path, false), row.verdict) << row.pattern;
}

TEST(IgnoreList, ReadsLinesAsGitDoes) {
    // BOM, CRLF, escaped and unescaped trailing spaces, escaped "!" and "#".
    auto list = IgnoreList::parse(
        "\xEF\xBB\xBF"
        "a\r\nb  \nc\\ \n\\!d\n\\#e\nf \\\n");
    // Plain names are compared byte for byte, so this fails if either the byte-order mark in front
    // or the CR behind is left in the pattern.
    EXPECT_EQ(list.match("a", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("b", false), IgnoreVerdict::ignore);
    // The escaped space survives trimming and compiles to an ordinary space byte, so only the name
    // that really ends in a space matches; the next check shows that "c" alone does not.
    EXPECT_EQ(list.match("c ", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("c", false), IgnoreVerdict::none);
    // The answer is ignore and not keep, which shows that the escaped "!" was taken as part of the
    // name instead of as a negation.
    EXPECT_EQ(list.match("!d", false), IgnoreVerdict::ignore);
    EXPECT_EQ(list.match("#e", false), IgnoreVerdict::ignore);
    // Each line ends up empty at another stage: the spaces when trimmed, "!" once its marker is
    // taken off, and "/" once the trailing slash is. None may be stored, or an empty pattern would
    // stay in the list.
    EXPECT_TRUE(IgnoreList::parse("# only\n\n   \n!\n/\n").empty());
}

}  // namespace
}  // namespace orvane::workspace
