/*
 * Checks the prepared command in two ways: by inspecting its arguments, environment and hooks
 * folder without starting it, and by running it in a repository whose hooks and monitor leave a
 * marker file. The fixture tests change the environment before calling run_git, because it
 * inherits the variables at that moment. The parsing functions are tested apart from any process,
 * on literals with embedded NULs.
 */
#include "workspace/git_process.hpp"

#include "support/git_world.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

class GitProcessTest : public test::GitWorld {};

TEST_F(GitProcessTest, RunGitStartsACleanGitInTheGivenFolder) {
    // The mixed-case Git_Config_Global passes only if names are upper-cased before the comparison,
    // and GIT_AUTHOR_NAME shows that the GIT_ prefix alone does not get a variable removed.
    env.set("GIT_DIR", "/elsewhere")
        .set("GIT_WORK_TREE", "/elsewhere")
        .set("GIT_INDEX_FILE", "/elsewhere/index")
        .set("GIT_COMMON_DIR", "/elsewhere")
        .set("GIT_CONFIG_GLOBAL", "/elsewhere/config")
        .set("Git_Config_Global", "/elsewhere/config")
        .set("GIT_CONFIG_COUNT", "1")
        .set("GIT_CONFIG_NOSYSTEM", "1")
        .set("ORVANE_API_KEY", "orv_not_for_git")
        .set("GIT_AUTHOR_NAME", "Kept");
    // Declared outside the block so that the path is still known after `git` is destroyed at its
    // end.
    fs::path hooks;
    {
        auto git = run_git(temp.path(), kGitReadTime);
        ASSERT_TRUE(git) << git.error().text;
        const platform::Command& command = git->command;
        EXPECT_TRUE(command.program.is_absolute());
        EXPECT_EQ(command.program.filename(), "git");
        EXPECT_EQ(command.cwd, temp.path());
        EXPECT_FALSE(command.input);
        // An assertion that stops the test, since the lines below index up to args[3] and slice
        // from args[4].
        ASSERT_EQ(command.args.size(), 6u);
        EXPECT_EQ(std::vector(command.args.begin(), command.args.begin() + 3),
                  (std::vector<std::string>{"--no-pager", "--no-optional-locks", "-c"}));
        // The slash after "=" demands an absolute path, which means the same folder whatever
        // directory Git runs in. The folder's name differs per run, so this argument is checked
        // apart from its fixed neighbours.
        ASSERT_TRUE(command.args[3].starts_with("core.hooksPath=/"));
        EXPECT_EQ(std::vector(command.args.begin() + 4, command.args.end()),
                  (std::vector<std::string>{"-c", "core.fsmonitor=false"}));
        for (const char* removed : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR", "GIT_CONFIG_GLOBAL",
                                    "Git_Config_Global", "GIT_CONFIG_COUNT", "GIT_CONFIG_NOSYSTEM", "ORVANE_API_KEY"})
            EXPECT_FALSE(command.env.get(removed)) << removed;
        EXPECT_EQ(command.env.get("GIT_TERMINAL_PROMPT"), "0");
        EXPECT_EQ(command.env.get("GIT_AUTHOR_NAME"), "Kept");
        EXPECT_EQ(command.env.get("HOME"), (temp / "home").string());

        // The hooks folder is new, empty and private while the process may run.
        hooks = command.args[3].substr(std::string_view("core.hooksPath=").size());
        struct stat st {};
        // lstat does not follow a symbolic link, so a link to a directory would fail the S_ISDIR
        // check.
        ASSERT_EQ(::lstat(hooks.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the set-user-ID, set-group-ID and sticky bits too, so the mode must be
        // exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_TRUE(fs::is_empty(hooks));
    }
    EXPECT_FALSE(fs::exists(hooks)) << "removed with the process";
}

TEST_F(GitProcessTest, CallersRemoveMoreAndChooseWhereTheHooksFolderLies) {
    // The lower-case git_ssh is removed only if the predicate, which compares with "GIT_SSH", is
    // handed the upper-cased name.
    env.set("GIT_TRACE", "1").set("git_ssh", "x").set("GIT_AUTHOR_NAME", "Kept");
    auto git = run_git(
        temp.path(),
        {.program = "/usr/bin/git",
         .also_removed = [](std::string_view upper) { return upper.starts_with("GIT_TRACE") || upper == "GIT_SSH"; },
         .hooks_parent = temp / "home"},
        kGitReadTime);
    ASSERT_TRUE(git) << git.error().text;
    EXPECT_EQ(git->command.program, "/usr/bin/git");
    EXPECT_FALSE(git->command.env.get("GIT_TRACE"));
    EXPECT_FALSE(git->command.env.get("git_ssh"));
    EXPECT_EQ(git->command.env.get("GIT_AUTHOR_NAME"), "Kept");
    // The closing "/" makes sure the folder lies inside home and is not a sibling whose name
    // merely begins the same way.
    EXPECT_TRUE(git->command.args[3].starts_with("core.hooksPath=" + (temp / "home").string() + "/"));

    // The parent must already exist: run_git does not create it, and the system's ENOENT reaches
    // the caller.
    auto nowhere = run_git(
        temp.path(), {.program = "/usr/bin/git", .also_removed = {}, .hooks_parent = temp / "missing"}, kGitReadTime);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().os_code, ENOENT);
}

// The repository's hooks and file-system monitor are live for a plain git and never run
// through run_git.
TEST_F(GitProcessTest, RepositoryProgramsNeverRun) {
    const fs::path repo = make_repo("shop");
    const fs::path marker = temp / "marker";
    // Each program appends its own path, so a failure message can show which ones ran. Exit 1
    // makes a pre-commit hook that does run abort its commit, which the success check below would
    // notice too.
    const std::string mark = "#!/bin/sh\necho \"$0\" >> '" + marker.string() + "'\nexit 1\n";
    for (const char* hook : {"pre-commit", "post-commit", "post-index-change", "reference-transaction"}) {
        write(repo / ".git/hooks" / hook, mark);
        // Git skips a hook file that is not executable, so without this the test would prove
        // nothing.
        fs::permissions(repo / ".git/hooks" / hook, fs::perms::owner_all);
    }
    write(temp / "fsmonitor", mark);
    fs::permissions(temp / "fsmonitor", fs::perms::owner_all);
    git(repo, {"config", "core.fsmonitor", (temp / "fsmonitor").string()});

    // These plain runs must trip at least one program; otherwise a missing marker later could just
    // mean a broken set-up.
    git(repo, {"status"}, false);
    git(repo, {"commit", "-q", "--allow-empty", "-m", "plain"}, false);
    ASSERT_TRUE(fs::exists(marker)) << "the set-up is live";
    // Cleared so that a marker found at the end can only come from the run_git processes.
    fs::remove(marker);

    for (std::vector<std::string> args : {std::vector<std::string>{"status"},
                                          std::vector<std::string>{"commit", "-q", "--allow-empty", "-m", "safe"}}) {
        // Prepared anew for each command, because add only appends and a second subcommand would
        // land behind the first.
        auto safe = run_git(repo, std::chrono::seconds(60));
        ASSERT_TRUE(safe) << safe.error().text;
        safe->add(args);
        // A commit needs an author and a committer; giving both in the environment makes it
        // independent of any configured identity. They are set on the prepared command, after
        // run_git has filtered its variables.
        for (const char* role : {"GIT_AUTHOR_", "GIT_COMMITTER_"}) {
            safe->command.env.set(std::string(role) + "NAME", "T");
            safe->command.env.set(std::string(role) + "EMAIL", "t@example.invalid");
        }
        auto run = platform::run_process(safe->command);
        ASSERT_TRUE(run);
        EXPECT_TRUE(run->exit.success()) << args[0] << ": " << run->err.bytes;
    }
    EXPECT_FALSE(fs::exists(marker)) << read(marker);
}

TEST(SplitAtZero, GivesEveryPieceAndNoTrailingEmptyOne) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_at_zero(""), V{});
    // The explicit length keeps the NUL in the view; built from the bare literal it would stop
    // before it.
    EXPECT_EQ(split_at_zero(std::string_view("a\0", 2)), V{"a"});
    EXPECT_EQ(split_at_zero(std::string_view("a\0\0b", 4)), (V{"a", "", "b"}));
    EXPECT_EQ(split_at_zero("tail"), V{"tail"});
}

TEST(FilterOverrides, EmptiesTheDriversProgramsPerKeyInListingOrder) {
    using namespace std::string_literals;
    // The "s" suffix keeps the embedded NULs. Of the ten names five get an override, so ten
    // arguments are expected. "Filter.x.clean" and "filter.a.Clean" are passed over because the
    // comparison is case-sensitive, while "filter.clean", which has no driver part, still counts.
    const std::string listing =
        "core.bare\0filter.lfs.clean\0filter.lfs.smudge\0filter.my.dotted.process\0"
        "filter.lfs.required\0filter.lfs.other\0Filter.x.clean\0filter.a.Clean\0"
        "diff.mark.textconv\0filter.clean\0"s;
    auto args = filter_overrides(listing);
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, (std::vector<std::string>{"-c", "filter.lfs.clean=", "-c", "filter.lfs.smudge=", "-c",
                                               "filter.my.dotted.process=", "-c", "filter.lfs.required=false", "-c",
                                               "filter.clean="}));
    EXPECT_EQ(filter_overrides("")->size(), 0u);

    // A name holding "=" cannot be set through "-c": its driver is answered, whatever its key.
    EXPECT_EQ(filter_overrides("filter.ok.clean\0filter.a=b.smudge\0"s).error(), "a=b");
    // The driver runs up to the last dot, so its own dot stays: characters 7 to 11 give "x=y.z".
    EXPECT_EQ(filter_overrides("filter.x=y.z.required\0"s).error(), "x=y.z");
    // The key is looked at before the "=" test, so this name is skipped and the answer is an empty
    // list, not an error.
    EXPECT_TRUE(filter_overrides("filter.a=b.textconv\0"s)) << "a key that gets no override is left alone";
}

}  // namespace
}  // namespace orvane::workspace
