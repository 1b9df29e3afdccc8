// The ignore rules against two oracles on one table of cases: `git check-ignore --no-index`
// says which files Git ignores, `rg --files --no-require-git -j1` which files ripgrep lists
// and in what order. Our listing must agree with both (rows that only one of them knows,
// such as .ignore files, name which).
#include "workspace/walker.hpp"

#include "platform/process.hpp"
#include "support/test_project.hpp"
#include "workspace/listing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

// Rows are filled by position, so a row that needs home_files must also spell out git, and one
// that needs rg must spell out both fields before it.
struct IgnoreCase {
    const char* name;
    std::map<std::string, std::string> ignore_files;  // project-relative path -> text
    // Each file is created with the text "x\n", and the same list is what git is asked about, one
    // path per line.
    std::vector<std::string> files;
    std::set<std::string> listed;                        // what is left of `files`
    bool git = true;                                     // Git knows every rule of the row
    std::map<std::string, std::string> home_files = {};  // below $HOME
    bool rg = true;                                      // ripgrep knows every rule of the row
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of its raw contents.
void PrintTo(const IgnoreCase& row, std::ostream* out) { *out << row.name; }

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<IgnoreCase>& cases() {
    // Take "anchoring": "/build" starts with a slash, so it hits build/x but not src/build/y.
    // "src/gen/" has a slash in the middle and is tied to the top too, so src/gen/z goes and
    // lib/src/gen/q stays. In "no way back into an ignored folder", dir itself is ignored, so the
    // walk never enters it and "!dir/keep" has nothing to rescue.
    static const std::vector<IgnoreCase> table = {
        {"negation",
         {{".gitignore", "*.log\n!keep.log\n"}},
         {"a.log", "keep.log", "src/b.log", "src/keep.log", "main.c"},
         {"keep.log", "src/keep.log", "main.c"}},
        {"anchoring",
         {{".gitignore", "/build\nsrc/gen/\n"}},
         {"build/x", "src/build/y", "src/gen/z", "gen/w", "lib/src/gen/q"},
         {"src/build/y", "gen/w", "lib/src/gen/q"}},
        {"folders only",
         {{".gitignore", "out/\ncache\n"}},
         {"out/a", "x/out/b", "y/out", "cache/z", "y/cache", "keep"},
         {"y/out", "keep"}},
        {"double star",
         {{".gitignore", "**/tmp\na/**/b.txt\nlogs/**\n"}},
         {"tmp/1", "x/tmp/2", "a/b.txt", "a/x/y/b.txt", "a/c.txt", "logs/q/r", "logsx/s"},
         {"a/c.txt", "logsx/s"}},
        {"double star matches whole folders only",
         {{".gitignore", "**/foo\n/**/.*\n**/bar/**\n/**/baz/qux\n"}},
         {"foofoo", "x/foo", "ab.c", "x/ab.c", "wat/src/abar/b/c", "wat/bar/b/c", "bazbaz/qux", "y/baz/qux", "baz/qux"},
         {"foofoo", "ab.c", "x/ab.c", "wat/src/abar/b/c", "bazbaz/qux"}},
        {"classes, wildcards and escapes",
         {{".gitignore", "[abc].txt\nfile[0-9]\n\\#hash\n\\!bang\nsp\\ \n?x\nz[!0-9]\n"}},
         {"a.txt", "d.txt", "file1", "filex", "#hash", "!bang", "sp ", "ax", "abx", "z1", "zz"},
         {"d.txt", "filex", "abx", "z1"}},
        {"POSIX classes",
         {{".gitignore", "[[:digit:]]x\n[[:upper:]]*.q\n"}},
         {"1x", "ax", "A.q", "a.q"},
         {"ax", "a.q"},
         true,
         {},
         false},
        {"nearer file wins",
         {{".gitignore", "*.gen\n"}, {"sub/.gitignore", "!keep.gen\n"}},
         {"a.gen", "sub/keep.gen", "sub/b.gen", "sub/deeper/keep.gen"},
         {"sub/keep.gen", "sub/deeper/keep.gen"}},
        {"no way back into an ignored folder",
         {{".gitignore", "dir/\n!dir/keep\n"}},
         {"dir/keep", "dir/x", "other"},
         {"other"}},
        {"a slash in the middle anchors",
         {{".gitignore", "doc/*.md\n"}},
         {"doc/a.md", "doc/sub/b.md", "x/doc/c.md"},
         {"doc/sub/b.md", "x/doc/c.md"}},
        {"comments, blanks, CRLF and trailing spaces",
         {{".gitignore", "# a.txt\n\r\nb.txt  \r\n c.txt\n"}},
         {"a.txt", "b.txt", " c.txt", "c.txt"},
         {"a.txt", "c.txt"}},
        {"repository exclude file",
         {{".git/info/exclude", "excluded.txt\n"}},
         {"excluded.txt", "kept.txt"},
         {"kept.txt"}},
        {"global file from core.excludesFile",
         {},
         {"a.glob", "b.txt"},
         {"b.txt"},
         true,
         {{".gitconfig", "[user]\n\tname = x\n[core]\n\texcludesFile = ~/global-ignore\n"},
          {"global-ignore", "*.glob\n"}}},
        {"global file in the default place",
         {},
         {"a.glob", "b.txt"},
         {"b.txt"},
         true,
         {{".config/git/ignore", "*.glob\n"}}},
        // Git before 2.52 still takes such a "**" as a whole name; ripgrep and newer Git agree.
        {"double star inside a name is one star",
         {{".gitignore", "foo**/bar\n/baz**\n"}},
         {"foobar", "foo/bar", "fooz/bar", "foo/x/bar", "baz/bba/arr", "bazaar", "keep"},
         {"foobar", "foo/x/bar", "keep"},
         false},
        {".ignore wins over .gitignore",
         {{".gitignore", "*.tmp\n"}, {".ignore", "!keep.tmp\nonly-ignore\n"}},
         {"a.tmp", "keep.tmp", "only-ignore", "z"},
         {"keep.tmp", "z"},
         false},
    };
    return table;
}

// HOME and XDG_CONFIG_HOME both point below the test's own temporary folder, so the global Git
// configuration of whoever runs the tests cannot change what the oracles answer.
platform::Environment oracle_env(const test::TestProject& project) {
    auto env = platform::Environment::inherit();
    env.set("HOME", (project.temp() / "home").string());
    env.set("XDG_CONFIG_HOME", (project.temp() / "home" / ".config").string());
    // Git then skips the system-wide configuration, which could name an excludes file of its own.
    env.set("GIT_CONFIG_NOSYSTEM", "1");
    // Either variable, if inherited from a surrounding Git process such as a hook, would point git
    // at another repository than the one in the working folder.
    env.remove("GIT_DIR");
    env.remove("GIT_WORK_TREE");
    return env;
}

// A final newline adds no empty last line, and empty text gives no lines at all, so a listing
// without files compares equal to an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// GoogleTest builds a new fixture object for each row, so rows share neither project nor home
// folder.
class IgnoreOracles : public ::testing::TestWithParam<IgnoreCase> {
protected:
    void SetUp() override {
        const auto& row = GetParam();
        // The .git folder makes the project a repository top. read_ancestors then returns at once,
        // and ignore files above the temporary folder cannot affect the row.
        run({.program = "/usr/bin/git", .args = {"init", "-q", "."}, .timeout = std::chrono::seconds(60)});
        for (const auto& file : row.files)
            project_.write(file, "x\n");
        for (const auto& [path, text] : row.ignore_files)
            project_.write(path, text);
        for (const auto& [path, text] : row.home_files) {
            // A key may have folders in it, such as ".config/git/ignore", and an output stream
            // creates the file but not its parents.
            fs::create_directories((project_.temp() / "home" / path).parent_path());
            std::ofstream(project_.temp() / "home" / path) << text;
        }
    }

    // Returns standard output only. The exit status is not examined, because git check-ignore
    // exits with 1 when no path is ignored, which is a valid answer for a row.
    std::string run(platform::Command command) {
        command.env = oracle_env(project_);
        command.cwd = project_.dir();
        // Only the check-ignore call brings its own input, the path list read by --stdin.
        if (!command.input)
            command.input = "";
        auto result = platform::run_process(command);
        // This has to be EXPECT, since ASSERT cannot be used in a function that returns a value.
        // The message after << is evaluated only on failure, so error() is not touched when there
        // is a result.
        EXPECT_TRUE(result) << result.error().text;
        return result ? result->out.bytes : std::string();
    }

    test::TestProject project_;
};

TEST_P(IgnoreOracles, OurListingAgreesWithGitAndRipgrep) {
    const auto& row = GetParam();
    auto root = project_.open();
    auto ours = list_project_files(root, kMaxListing);
    ASSERT_TRUE(ours) << ours.error().text;
    // The table states which files remain, not their order, so the listing is compared as a set
    // here.
    EXPECT_EQ(std::set<std::string>(ours->begin(), ours->end()), row.listed);

    // ripgrep walks in the same order: depth first, entries as the system lists them.
    if (row.rg) {
        // One thread keeps ripgrep's output in walk order; with several, the order could change
        // from run to run.
        const auto rg = lines_of(run({.program = "/usr/bin/rg",
                                      .args = {"--files", "--no-require-git", "-j1"},
                                      .timeout = std::chrono::seconds(60)}));
        // Both sides are sequences, so a different order fails even when the files are the same.
        EXPECT_EQ(*ours, rg) << "ripgrep lists otherwise";
    }

    if (row.git) {
        std::string paths;
        // Names in the table must not contain a newline, which would split one path into two.
        // Quotes, backslashes and non-ASCII characters are also unsuitable, because git writes
        // such paths in quoted form and they would no longer match.
        for (const auto& file : row.files)
            paths += file + '\n';
        // With -v git prints the deciding pattern, and with -n it also prints a line for paths
        // that no pattern matches. Without -n those paths would be missing from the kept set.
        platform::Command check{.program = "/usr/bin/git",
                                .args = {"check-ignore", "--no-index", "-v", "-n", "--stdin"},
                                .timeout = std::chrono::seconds(60)};
        check.input = paths;
        std::set<std::string> kept;
        for (const auto& line : lines_of(run(check))) {
            // "source:line:pattern<TAB>path"; "::<TAB>path" or a "!" pattern: not ignored.
            const auto tab = line.find('\t');
            // The pattern lies between the second colon and the tab. In
            // ".gitignore:2:!keep.log<TAB>keep.log" the colons are at 10 and 12 and the tab at 22,
            // so it starts at 13 and has 22 - 12 - 1 = 9 characters. Colons inside a pattern, as
            // in "[[:digit:]]x", do no harm, but one in the source path would shift the cut.
            const auto pattern =
                line.substr(line.find(':', line.find(':') + 1) + 1, tab - line.find(':', line.find(':') + 1) - 1);
            // An escaped "\!bang" starts with the backslash, so it counts as an ordinary ignoring
            // pattern and not as a negation.
            if (pattern.empty() || pattern.starts_with('!'))
                kept.insert(line.substr(tab + 1));
        }
        // This checks the table itself against git, so a wrong expectation in a row shows up even
        // if our listing shares the mistake.
        EXPECT_EQ(kept, row.listed) << "git check-ignore says otherwise";
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to be
// unique. ".ignore wins over .gitignore" becomes "_ignore_wins_over__gitignore"; two row names
// that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, IgnoreOracles, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    // The cast below is needed because isalnum is undefined for negative values, which a plain
    // char can hold.
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(WalkProject, HonoursIgnoreFilesAboveAProjectThatIsNoRepository) {
    test::TestProject project;
    // The temporary folder above the project plays the user's folder with its own rules.
    std::ofstream(project.temp() / ".gitignore") << "project/from_above/\n*.above\n";
    project.write("from_above/x.txt", "x");
    project.write("a.above", "x");
    project.write("src/.gitignore", "*.o\n");
    project.write("src/m.o", "x");
    project.write("src/m.c", "x");
    auto root = project.open();
    // Without a .git the walk climbs to the temporary folder, where paths are matched relative to
    // that folder: "project/from_above/" therefore hits the project's from_above. The file m.o
    // falls to the rule in src itself.
    EXPECT_THAT(*list_project_files(root, 100), ::testing::ElementsAre("src/m.c"));

    // Inside a repository, rules from above its top do not count.
    platform::Command init{
        .program = "/usr/bin/git", .args = {"init", "-q", project.dir().string()}, .timeout = std::chrono::seconds(60)};
    init.env = oracle_env(project);
    ASSERT_TRUE(platform::run_process(init));
    // The same open root serves a second walk, since each walk opens its own descriptor and reads
    // the entries afresh. It now finds .git and consults nothing above, while src/.gitignore still
    // hides m.o.
    EXPECT_THAT(*list_project_files(root, 100),
                ::testing::UnorderedElementsAre("src/m.c", "from_above/x.txt", "a.above"));
}

TEST(WalkProject, ReportsFoldersBeforeTheirContents) {
    test::TestProject project;
    project.write("a/b/c.txt", "x");
    // The target is relative to the link's own folder and does exist, so the expected kind shows
    // that the link is reported as a link and not as the file behind it.
    fs::create_symlink("a/b/c.txt", project / "link");
    auto root = project.open();
    std::vector<std::pair<std::string, platform::EntryKind>> seen;
    ASSERT_TRUE(walk_project(root, [&](const WalkItem& item) {
        // The path is a view into the walker's buffer, which changes with the next entry, so it
        // must be copied to outlive the call.
        seen.emplace_back(std::string(item.path), item.kind);
        return true;
    }));
    using platform::EntryKind;
    EXPECT_THAT(seen, ::testing::UnorderedElementsAre(std::pair<std::string, EntryKind>{"", EntryKind::directory},
                                                      std::pair<std::string, EntryKind>{"a", EntryKind::directory},
                                                      std::pair<std::string, EntryKind>{"a/b", EntryKind::directory},
                                                      std::pair<std::string, EntryKind>{"a/b/c.txt", EntryKind::file},
                                                      std::pair<std::string, EntryKind>{"link", EntryKind::link}));
    EXPECT_EQ(seen.front().first, "");
    // Gives an iterator, so that comparing two of them compares positions in the visit order. Only
    // parent before child is required; "link" may come before or after "a".
    auto at = [&](std::string_view path) {
        return std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == path; });
    };
    EXPECT_LT(at("a"), at("a/b"));
    EXPECT_LT(at("a/b"), at("a/b/c.txt"));
}

TEST(WalkProject, GoesDeeperThanItKeepsFoldersOpen) {
    // 200 levels, each with a side folder that the walk may reach only after coming back
    // up from the deep chain, when the level's own folder handle has been let go.
    auto in_memory = test::temp_in_memory();
    test::TestProject project;
    fs::path level = project.dir();
    std::set<std::string> expected;
    std::string rel;
    // Depth 0 expects "side/f.txt", depth 1 "next/side/f.txt", and so on. At the bottom 201
    // folders are on the stack with at most 128 held open, so the project folder and the first 72
    // "next" folders have been closed and current_dir must reopen them by name.
    for (int depth = 0; depth < 200; ++depth) {
        fs::create_directories(level / "side");
        std::ofstream(level / "side" / "f.txt") << "x";
        expected.insert(rel + "side/f.txt");
        level /= "next";
        rel += "next/";
    }
    // Each round creates the "next" of the round before it along with its "side"; only the last
    // one still has to be made.
    fs::create_directories(level);
    std::ofstream(level / "bottom.txt") << "x";
    expected.insert(rel + "bottom.txt");
    auto root = project.open();
    auto listed = list_project_files(root, kMaxListing);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_EQ(std::set<std::string>(listed->begin(), listed->end()), expected);
}

// Runs git in the project with the oracles' environment; its standard output.
std::string git_in(const test::TestProject& project, std::vector<std::string> args) {
    platform::Command command{.program = "/usr/bin/git", .args = std::move(args), .timeout = std::chrono::seconds(60)};
    command.env = oracle_env(project);
    // Git refuses to commit without an identity, and the test's home folder offers no
    // configuration to take one from.
    command.env.set("GIT_AUTHOR_NAME", "t");
    command.env.set("GIT_AUTHOR_EMAIL", "t@example.invalid");
    command.env.set("GIT_COMMITTER_NAME", "t");
    command.env.set("GIT_COMMITTER_EMAIL", "t@example.invalid");
    command.cwd = project.dir();
    command.input = "";
    auto result = platform::run_process(command);
    // Unlike the fixture's run, a nonzero exit fails the test here, with git's error output as the
    // message.
    EXPECT_TRUE(result && result->exit.success()) << (result ? result->err.bytes : result.error().text);
    return result ? result->out.bytes : std::string();
}

// Git and ripgrep follow a linked info/exclude wherever it points; Git does not follow a
// linked .gitignore inside the tree, and neither do we.
TEST(WalkProject, FollowsALinkedExcludeFileButNotALinkedGitignore) {
    test::TestProject project;
    git_in(project, {"init", "-q", "."});
    std::ofstream(project.temp() / "exclude-rules") << "excluded.txt\n";
    std::ofstream(project.temp() / "gitignore-rules") << "linked-rule.txt\n";
    // Creating a symbolic link fails when the name is taken, so an exclude file put there by git
    // init has to go first.
    fs::remove(project / ".git" / "info" / "exclude");
    fs::create_symlink(project.temp() / "exclude-rules", project / ".git" / "info" / "exclude");
    // read_small takes ELOOP, the usual error when a link is opened without following it, for a
    // missing file, so the folder ends up with no .gitignore rules instead of an error.
    fs::create_symlink(project.temp() / "gitignore-rules", project / ".gitignore");
    for (auto name : {"excluded.txt", "linked-rule.txt", "kept.txt"})
        project.write(name, "x");

    auto listed = list_project_files(project.open(), 100);
    ASSERT_TRUE(listed) << listed.error().text;
    EXPECT_THAT(*listed, ::testing::IsSupersetOf({"linked-rule.txt", "kept.txt"}));
    EXPECT_THAT(*listed, ::testing::Not(::testing::Contains("excluded.txt")));
    // check-ignore exits with 0 only when a path is ignored, so git_in's own check backs up the
    // comparison.
    EXPECT_EQ(git_in(project, {"check-ignore", "excluded.txt"}), "excluded.txt\n") << "git reads it otherwise";
}

TEST(WalkProject, AWorktreeUsesTheExcludeFileOfItsRepository) {
    test::TestProject project;
    auto git = [&](std::vector<std::string> args) { git_in(project, std::move(args)); };
    project.write("tracked.txt", "x");
    git({"init", "-q", "."});
    git({"add", "tracked.txt"});
    // The worktree needs a commit to check out, and tracked.txt reaches it that way.
    git({"commit", "-q", "-m", "first"});
    const auto worktree = project.temp() / "wt";
    git({"worktree", "add", "-q", worktree.string()});
    // The rule is written only to the main repository. The worktree's .git is a file naming
    // .git/worktrees/wt, whose commondir leads back to the shared .git, and repository_exclude has
    // to take both steps to find it.
    std::ofstream(project / ".git" / "info" / "exclude") << "local-only.txt\n";
    std::ofstream(worktree / "local-only.txt") << "x";
    std::ofstream(worktree / "other.txt") << "x";

    auto root = open_project(worktree.string());
    ASSERT_TRUE(root);
    auto listed = list_project_files(*root, 100);
    ASSERT_TRUE(listed) << listed.error().text;
    // The worktree's own .git file is absent because hidden names are skipped.
    EXPECT_THAT(*listed, ::testing::UnorderedElementsAre("tracked.txt", "other.txt"));
}

}  // namespace
}  // namespace orvane::workspace
