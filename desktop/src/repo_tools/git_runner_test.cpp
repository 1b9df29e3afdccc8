/*
 * Tests the runner against two kinds of Git. GitRunnerTest plants shell scripts under a redirected
 * system root, which gives exact control over output, exit status and timing. RealGitTest clears
 * the redirection and asks real Git about real repositories. A script has to be planted before
 * git_command is called, since that call looks the program up; the process it returns then goes
 * through run_git_listing or run_git_status.
 */
#include "desktop/src/repo_tools/git_runner.hpp"

#include "core/test_hooks.hpp"
#include "desktop/testing/git_test_runtime.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The commit of a successful `git_head_commit`.
std::optional<std::string> head_of(const fs::path& root) {
    shell::ChildRegistry children;
    auto head = git_head_commit(children, root);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(head) << head.error().text;
    // The placeholder equals neither a commit id nor none, so an error cannot pass for either in a
    // comparison.
    return head ? *head : std::optional<std::string>("<error>");
}

// Fake gits are shell scripts planted at the fixed places under ORVANE_TEST_SYSTEM_ROOT.
class GitRunnerTest : public GitRuntimeTest {
protected:
    void SetUp() override {
        if (!test_hooks::kEnabled)
            GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
        env.set("ORVANE_TEST_SYSTEM_ROOT", (temp / "root").string());
    }

    // `folder` is relative to the temporary folder: the default is the redirected /usr/bin.
    // Planting again replaces the earlier script.
    void plant_git(const std::string& body, const fs::path& folder = "root/usr/bin") {
        write(temp / folder / "git", "#!/bin/sh\n" + body);
        fs::permissions(temp / folder / "git", fs::perms::owner_all);
    }

    // Adds no arguments of its own, so a script sees only the options git_command puts in front.
    Result<GitListing> listing() {
        auto git = git_command(temp.path());
        if (!git)
            return std::unexpected(git.error());
        return await(run_git_listing(runtime, children, std::move(*git)));
    }
};

TEST_F(GitRunnerTest, GitOnlyOnThePathIsNotFoundButTheLibrarysGitStillIs) {
    const std::string id(40, 'a');
    write(temp / "bin/git", "#!/bin/sh\necho " + id + "\n");
    fs::permissions(temp / "bin/git", fs::perms::owner_all);
    // PATH now holds nothing but the planted folder, so these scripts get by with commands built
    // into the shell.
    env.set("PATH", (temp / "bin").string());
    EXPECT_EQ(git_command(temp.path()).error().text, kGitNotFound);
    EXPECT_EQ(head_of(temp.path()), std::optional(id));

    // PATH is unchanged; a git in the user's fixed place is enough for git_command to succeed.
    plant_git("exit 0\n", "home/.local/bin");
    EXPECT_TRUE(git_command(temp.path()));

    // The right length with one wrong digit gives none, while the lone 0xFF byte below gives an
    // error: Git answering something else is kept apart from output that cannot be decoded.
    write(temp / "bin/git", "#!/bin/sh\necho " + std::string(39, 'a') + "g\n");
    EXPECT_EQ(head_of(temp.path()), std::optional<std::string>()) << "not a commit id";
    write(temp / "bin/git", "#!/bin/sh\nprintf '\\377'\n");
    EXPECT_FALSE(git_head_commit(children, temp.path())) << "not UTF-8";
}

TEST_F(GitRunnerTest, GitSeesACleanEnvironmentAndTheLeadingOptions) {
    // The script reports what it was given: its environment, its arguments and where its standard
    // input leads.
    plant_git("env\necho \"args: $*\"\necho \"stdin: $(readlink /proc/self/fd/0)\"\n");
    // The mixed-case names check that matching ignores case. The GIT_CONFIG names and the API key
    // are not on the desktop's own list, so their absence shows that the library's removals still
    // apply. One shared value lets a single search cover them all.
    for (const char* name : {"GIT_DIR", "git_ssh", "Git_AskPass", "SSH_ASKPASS", "GIT_WORK_TREE", "GIT_COMMON_DIR",
                             "GIT_INDEX_FILE", "GIT_SSH_COMMAND", "GIT_CURL_VERBOSE", "GIT_PROXY_COMMAND",
                             "GIT_SSL_NO_VERIFY", "GIT_CONFIG", "git_config_global", "GIT_CONFIG_PARAMETERS",
                             "GIT_TRACE", "git_trace_packet", "GIT_TRACE2_EVENT", "ORVANE_API_KEY"})
        env.set(name, "planted");
    // The author's name must pass through untouched, while the other two must arrive changed from
    // 1 to 0.
    env.set("GIT_AUTHOR_NAME", "Kept").set("GIT_TERMINAL_PROMPT", "1").set("GCM_TRACE", "1");
    auto run = listing();
    ASSERT_TRUE(run) << run.error().text;
    ASSERT_FALSE(run->failed());
    EXPECT_EQ(run->output.find("planted"), std::string::npos) << run->output;
    for (const char* line : {"GIT_AUTHOR_NAME=Kept\n", "GIT_TERMINAL_PROMPT=0\n", "GCM_TRACE=0\n",
                             "GCM_TRACE_SECRETS=0\n", "stdin: /dev/null\n"})
        EXPECT_NE(run->output.find(line), std::string::npos) << line;
    EXPECT_NE(run->output.find("args: --no-pager --no-optional-locks -c core.hooksPath=/"), std::string::npos);
    // The newline right after this option shows that nothing follows it when the caller adds no
    // arguments.
    EXPECT_NE(run->output.find(" -c core.fsmonitor=false\n"), std::string::npos);
}

TEST_F(GitRunnerTest, ListingOutcomes) {
    // When `error` is set, the remaining fields are not looked at.
    struct Row {
        const char* what;
        std::string body;
        std::optional<std::string> error;
        int exit_code = 0;
        std::size_t size = 0;
        bool replaced = false;
    };
    // The limit is inclusive: 65,536 bytes pass and 65,537 are refused. The failed row expects
    // size 0 although the script printed text. In the last row the bad byte becomes the three-byte
    // replacement character, so 1 + 3 + 1 = 5 bytes.
    const Row rows[] = {
        {"at the limit", "head -c 65536 /dev/zero | tr '\\0' a\n", std::nullopt, 0, 65'536},
        {"over the limit", "head -c 65537 /dev/zero | tr '\\0' a\n", std::string(kGitListingTooLong)},
        {"far over the limit", "head -c 10000000 /dev/zero\n", std::string(kGitListingTooLong)},
        {"failed", "echo partial\nexit 3\n", std::nullopt, 3},
        {"killed", "kill -9 $$\n", std::nullopt, 128 + 9},
        {"invalid UTF-8 replaced", "printf 'a\\377b'\n", std::nullopt, 0, 5, true},
    };
    for (const Row& row : rows) {
        plant_git(row.body);
        auto run = listing();
        if (row.error) {
            ASSERT_FALSE(run) << row.what;
            EXPECT_EQ(run.error().text, *row.error) << row.what;
            continue;
        }
        ASSERT_TRUE(run) << row.what << ": " << run.error().text;
        EXPECT_EQ(run->exit_code, row.exit_code) << row.what;
        EXPECT_EQ(run->output.size(), row.size) << row.what;
        EXPECT_EQ(run->replaced, row.replaced) << row.what;
    }

    // Without the execute bit the program is still found but cannot be started, so the system's
    // error comes back and not kGitNotFound.
    fs::permissions(temp / "root/usr/bin/git", fs::perms::owner_read);
    auto refused = listing();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().os_code, EACCES);
}

TEST_F(GitRunnerTest, ListingThatRunsTooLongIsLate) {
    // Breaks both limits: 100,000 bytes exceed the size limit, and the sleep then outlasts the
    // time.
    plant_git("head -c 100000 /dev/zero\nexec sleep 30\n");
    const auto start = std::chrono::steady_clock::now();
    auto run = listing();
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text, kGitListingLate) << "the time is checked before the size";
    // Half of the sleep's 30 seconds, so passing means the script was ended and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(GitRunnerTest, StatusRunAnswersSuccessAndKillsWhatOutlivesItsLimit) {
    const fs::path marker = temp / "marker";
    for (auto [body, success] : {std::pair{"exit 0\n", true}, std::pair{"exit 1\n", false}}) {
        plant_git(body);
        auto git = git_command(temp.path());
        ASSERT_TRUE(git);
        // An error compares unequal to either value, so this also checks that the run finished.
        EXPECT_EQ(await(run_git_status(runtime, children, std::move(*git), 5s)), success) << body;
    }

    // The background child would write the marker after one second, well past the 200 ms limit. It
    // outlives its parent unless the whole group is killed.
    plant_git("(sleep 1; echo late > '" + marker.string() + "') &\nexec sleep 30\n");
    auto git = git_command(temp.path());
    ASSERT_TRUE(git);
    auto run = await(run_git_status(runtime, children, std::move(*git), 200ms));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text, kGitStatusLate);
    // 200 ms and 1500 ms together pass the one-second mark, so a surviving child would have
    // written by now.
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(fs::exists(marker)) << "the background child went with Git's group";
}

// Real git from the machine's own fixed place.
class RealGitTest : public GitRuntimeTest {
protected:
    void SetUp() override { env.set("ORVANE_TEST_SYSTEM_ROOT", std::nullopt); }
};

TEST_F(RealGitTest, ShowPrefixTellsTheTopFolderOfAWorkingTree) {
    const fs::path repo = make_repo("shop");
    fs::create_directories(repo / "src");
    fs::create_directories(temp / "plain");
    const fs::path bare = temp / "bare.git";
    fs::create_directories(bare);
    git(bare, {"init", "-q", "--bare"});
    // Keeps Git from searching above the temporary folder, so `plain` is outside any repository.
    env.set("GIT_CEILING_DIRECTORIES", temp.path().string());
    // The bare repository and the .git folders are the rows that an empty prefix alone would get
    // wrong.
    const std::pair<fs::path, bool> rows[] = {
        {repo, true},           {repo / "src", false},  {temp / "plain", false},        {bare, false},
        {bare / "refs", false}, {repo / ".git", false}, {repo / ".git/objects", false},
    };
    for (const auto& [folder, top] : rows)
        EXPECT_EQ(await(git_show_prefix(runtime, children, folder)), top) << folder;
}

TEST_F(RealGitTest, HeadCommitIsAFullCommitIdOrNone) {
    const fs::path repo = make_repo("shop");
    const std::string head = git(repo, {"rev-parse", "HEAD"});
    fs::create_directories(repo / "src");
    const fs::path sha256 = make_repo("modern", {"--object-format=sha256"});
    const fs::path empty = temp / "empty";
    fs::create_directories(empty);
    git(empty, {"init", "-q"});
    fs::create_directories(temp / "plain");
    env.set("GIT_CEILING_DIRECTORIES", temp.path().string());

    // `head` still ends with Git's newline; the first 40 characters are the id.
    EXPECT_EQ(head_of(repo), std::optional(head.substr(0, 40)));
    EXPECT_EQ(head_of(repo / "src"), std::optional(head.substr(0, 40))) << "a subfolder has a base too";
    EXPECT_EQ(head_of(sha256).value_or("").size(), 64u);
    // HEAD names a branch with no commit yet, so `--verify` fails and the answer is none.
    EXPECT_EQ(head_of(empty), std::optional<std::string>());
    EXPECT_EQ(head_of(temp / "plain"), std::optional<std::string>());
}

TEST(CommitId, OnlyFullHexIdsPass) {
    // The last id mixes digits and both cases: 22 characters and 18 zeros make 40.
    for (const std::string& id :
         {std::string(40, 'a'), std::string(64, 'F'), std::string("0123456789abcdefABCDEF") + std::string(18, '0')})
        EXPECT_TRUE(is_commit_id(id)) << id;
    // Lengths next to the accepted ones, then 40 characters with one that is no hex digit at the
    // end or at the start, so the digit check alone refuses those two.
    for (const std::string& id :
         {std::string(39, 'a'), std::string(41, 'a'), std::string(63, 'a'), std::string(39, 'a') + "g",
          std::string("-") + std::string(39, 'a'), std::string(), std::string("HEAD")})
        EXPECT_FALSE(is_commit_id(id)) << id;
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
