// The Git panel's commands through the dispatcher: the overview, origin and review on real
// repositories, the credential-manager probe with a fake manager on the search path, the
// access check's roads as a planted Git sees them, and real Git against smart HTTP over TLS.
#include "desktop/src/repo_tools/git_commands.hpp"

#include "core/test_hooks.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/repo_tools/git_address.hpp"
#include "desktop/src/repo_tools/git_check_plan.hpp"
#include "support/git_world.hpp"
#include "support/https_peer.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;
using host::Json;

// Runs commands through the dispatcher on repositories in a temporary folder. Commands make their
// scratch folders inside `scratch_`, so a test can check that nothing is left behind.
class GitCommands : public test::GitWorld {
protected:
    void SetUp() override {
        // Clears the test root so that the installed Git is used, and keeps Git's search for a
        // repository from climbing out of the test's folder.
        env.set("ORVANE_TEST_SYSTEM_ROOT", std::nullopt).set("GIT_CEILING_DIRECTORIES", temp.path().string());
        fs::create_directories(scratch_);
        env.set("TMPDIR", scratch_.string());
    }
    // Makes `folder` the open project, as if the user had opened it; calling it again replaces the
    // previous one.
    void open(const fs::path& folder) {
        auto root = workspace::open_project(folder.string());
        ASSERT_TRUE(root) << root.error().text;
        // Copied before the next line moves `root` away. Commands are later sent this path because
        // they compare it with the open project's.
        project_ = root->path;
        **fixture_.local.project.lock() = projects::OpenProject{std::move(*root), {}};
    }
    // Flattens a reply to one string: raw JSON on success, so a command without a value gives
    // "null", or the message behind "error: ".
    std::string call(std::string name, Json args) {
        auto reply = fixture_.invoke(git_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }
    // Fits successful replies only, since an error text is not JSON.
    Json overview() { return Json::parse(call("git_overview", {{"project", project_}})); }
    bool scratch_is_empty() { return fs::is_empty(scratch_); }

    commands::fake::ContextFixture fixture_;
    fs::path scratch_ = temp / "tmp";
    std::string project_;
};

// Of 29 configured remotes, origin (a user name in the URL) and plain (a file URL) are refused.
// That leaves team.mirror, hub and r1 to r25, cut to twenty: 2 + 18, so the last is r18 at index
// 19.
TEST_F(GitCommands, OverviewListsTheCheckedRemotesInGitsOrderUpToTwenty) {
    const fs::path repo = make_repo("shop");
    git(repo, {"config", "remote.origin.url", "https://user@github.com/team/shop.git"});
    git(repo, {"config", "remote.team.mirror.url", "git@github.com:team/shop.git"});
    git(repo, {"config", "remote.hub.url", "https://github.com/team/shop.git"});
    git(repo, {"config", "remote.plain.url", "file:///srv/shop.git"});
    for (int i = 1; i <= 25; ++i)
        git(repo, {"config", "remote.r" + std::to_string(i) + ".url", "https://example.org/team/r.git"});
    open(repo);

    const Json got = overview();
    EXPECT_EQ(got["found"], true);
    EXPECT_EQ(got["has_origin"], true) << "an origin counts even when its address is refused";
    EXPECT_EQ(got["credential_manager"], false) << "Debian has no Git Credential Manager";
    ASSERT_EQ(got["remotes"].size(), 20u);
    EXPECT_EQ(got["remotes"][0]["name"], "team.mirror");
    EXPECT_EQ(got["remotes"][0]["browser_login"], false) << "SSH on github.com";
    EXPECT_EQ(got["remotes"][1]["name"], "hub");
    EXPECT_EQ(got["remotes"][1]["address"], "https://github.com/team/shop.git");
    EXPECT_EQ(got["remotes"][1]["browser_login"], true);
    EXPECT_EQ(got["remotes"][2]["name"], "r1");
    EXPECT_EQ(got["remotes"][19]["name"], "r18");
    // Compared as raw text, since looking values up by key says nothing about the order they were
    // written in.
    EXPECT_NE(call("git_overview", {{"project", project_}})
                  .find(R"({"name":"hub","address":"https://github.com/team/shop.git",)"
                        R"("site":"https://github.com/team/shop","browser_login":true})"),
              std::string::npos)
        << "keys in the record's order";
    EXPECT_TRUE(scratch_is_empty()) << "the probe's folder and the hooks folders are gone";

    // The record's defaults, expected both for a subfolder of a repository and for a folder
    // outside one.
    const std::string none = R"({"found":false,"remotes":[],"has_origin":false,"credential_manager":false})";
    fs::create_directories(repo / "src");
    open(repo / "src");
    EXPECT_EQ(call("git_overview", {{"project", project_}}), none) << "a subfolder of a repository";
    fs::create_directories(temp / "plain");
    open(temp / "plain");
    EXPECT_EQ(call("git_overview", {{"project", project_}}), none);
    // Here Git finds no matching key and exits with a failure, which must read as an empty list
    // with `found` still true.
    open(make_repo("bare-of-remotes"));
    EXPECT_EQ(call("git_overview", {{"project", project_}}),
              R"({"found":true,"remotes":[],"has_origin":false,"credential_manager":false})");
}

TEST_F(GitCommands, TheCredentialManagerCountsWhenGitCanRunIt) {
    const fs::path bin = temp / "bin";
    // Git runs `git-credential-manager` from the search path for `git credential-manager`. The
    // script notes its working folder and succeeds only when its first argument is `--version`.
    // The note goes beside `scratch_`, not into it, so the emptiness check still holds.
    write(bin / "git-credential-manager", "#!/bin/sh\npwd > '" + (temp / "manager.cwd").string() +
                                              "'\n"
                                              "[ \"$1\" = --version ] && echo 2.6.0\n");
    fs::permissions(bin / "git-credential-manager", fs::perms::owner_all);
    // The system folders stay on the path because the script and Git need them.
    env.set("PATH", bin.string() + ":/usr/bin:/bin");
    open(make_repo("shop"));
    EXPECT_EQ(overview()["credential_manager"], true);
    EXPECT_TRUE(read(temp / "manager.cwd").starts_with((scratch_ / ".tmp").string()))
        << "the probe runs in a folder of its own, not in the project";
    EXPECT_TRUE(scratch_is_empty());

    // The program is still there but fails, which counts as absent: the exit status decides, not
    // the file.
    write(bin / "git-credential-manager", "#!/bin/sh\nexit 1\n");
    EXPECT_EQ(overview()["credential_manager"], false);
}

TEST_F(GitCommands, OriginIsAddedOnceWithTheCheckedAddress) {
    const fs::path repo = make_repo("shop");
    open(repo);
    // Sent twice on purpose: while an agent runs, the busy message wins over the address error,
    // and once the operation is cleared the address error shows.
    const std::string refused = "https://user@github.com/team/shop.git";
    **fixture_.local.operation.lock() = projects::AgentOperation{};
    EXPECT_EQ(call("git_add_origin", {{"project", project_}, {"address", refused}}),
              "error: Дождитесь завершения текущей задачи");
    fixture_.local.operation.lock().value()->reset();
    EXPECT_EQ(call("git_add_origin", {{"project", project_}, {"address", refused}}),
              "error: " + check_git_address(refused).error().text);
    // `--get` exits with a failure when the key is missing, which is the result wanted here, hence
    // the `false`.
    EXPECT_EQ(git(repo, {"config", "--get", "remote.origin.url"}, false), "") << "a refused address writes nothing";

    // Surrounding spaces go, the host becomes lower case and the default port 443 is dropped
    // before Git stores the address.
    EXPECT_EQ(call("git_add_origin", {{"project", project_}, {"address", "  https://GitHub.com:443/team/shop.git "}}),
              "null");
    EXPECT_EQ(git(repo, {"config", "--get", "remote.origin.url"}), "https://github.com/team/shop.git\n");
    // The address is valid; Git itself refuses because origin exists, and the first address must
    // survive.
    EXPECT_EQ(call("git_add_origin", {{"project", project_}, {"address", "git@example.org:team/other.git"}}),
              "error: Git не добавил origin. Проверьте, есть ли уже origin и доступна ли папка для записи");
    EXPECT_EQ(git(repo, {"config", "--get", "remote.origin.url"}), "https://github.com/team/shop.git\n");

    fs::create_directories(repo / "src");
    open(repo / "src");
    EXPECT_EQ(call("git_add_origin", {{"project", project_}, {"address", "git@example.org:team/other.git"}}),
              "error: Откройте корневую папку репозитория Git");
    // Checked after a success and several kinds of failure: one that kept the slot would leave the
    // project busy.
    EXPECT_FALSE(fixture_.local.operation.lock().value()->has_value()) << "the operation ends on every path";

    // A bare repository and the inside of .git are no work tree: nothing is written there.
    const fs::path bare = temp / "bare.git";
    fs::create_directories(bare);
    git(bare, {"init", "-q", "--bare"});
    for (const fs::path& folder : {bare, repo / ".git"}) {
        open(folder);
        EXPECT_EQ(overview()["found"], false) << folder;
        EXPECT_EQ(call("git_add_origin", {{"project", project_}, {"address", "git@example.org:team/other.git"}}),
                  "error: Откройте корневую папку репозитория Git")
            << folder;
    }
    // Git is asked directly, so a write that happened despite the error reply would show.
    EXPECT_EQ(git(bare, {"config", "--get", "remote.origin.url"}, false), "");
    EXPECT_TRUE(scratch_is_empty());
}

// An agent operation is held throughout, so a review that needed the slot would fail with the busy
// message.
TEST_F(GitCommands, ReviewShowsChangesAgainstHeadBesideARunningOperation) {
    const fs::path repo = make_repo("shop");
    // Changes a file the repository already tracks, which belongs in the diff; `notes.txt` below
    // is new and belongs in the untracked list.
    write(repo / "README.md", "hello\nworld\n");
    write(repo / "notes.txt", "new\n");
    open(repo);
    **fixture_.local.operation.lock() = projects::AgentOperation{};
    const Json review = Json::parse(call("git_review", {{"project", project_}}));
    EXPECT_NE(review["diff"].get<std::string>().find("+world"), std::string::npos) << review.dump();
    EXPECT_EQ(review["untracked"], Json::array({"notes.txt"}));
    EXPECT_TRUE(call("git_review", {{"project", project_}}).starts_with(R"({"diff":)"));
    // A path other than the open project's is refused, so a panel with an outdated project doesn't
    // get another project's diff.
    EXPECT_EQ(call("git_review", {{"project", "/elsewhere"}}), "error: Открытый проект изменился");
    fs::create_directories(repo / "src");
    open(repo / "src");
    EXPECT_EQ(call("git_review", {{"project", project_}}), "error: Откройте корневую папку Git-репозитория");
}

// A Git planted at the fixed place that writes down how it was called and what it was given.
class GitCheckRoads : public GitCommands {
protected:
    void SetUp() override {
        // Skips before anything is set up: without the test hooks the planted Git wouldn't be
        // used.
        if (!test_hooks::kEnabled)
            GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
        // Must come before the next line, because the base class clears the very variable set
        // there.
        GitCommands::SetUp();
        env.set("ORVANE_TEST_SYSTEM_ROOT", (temp / "root").string());
        // Marker values: if "planted" turns up in the log, the user's environment leaked through
        // to Git.
        env.set("GIT_SSH_COMMAND", "planted").set("GCM_INTERACTIVE", "planted");
        // Logs eight lines: the arguments, the working folder and six variables. `${v-unset}`
        // tells a missing variable from an empty one. The exit status is read from the `status`
        // file and is 0 until a test writes one.
        write(temp / "root/usr/bin/git",
              "#!/bin/sh\n{ echo \"$*\"; pwd; for v in GIT_CONFIG_NOSYSTEM GIT_CONFIG_GLOBAL GIT_ALLOW_PROTOCOL "
              "GCM_INTERACTIVE GIT_SSH_VARIANT GIT_SSH_COMMAND; do eval echo \"$v=\\${$v-unset}\"; done; } > '" +
                  log_.string() + "'\nexit $(cat '" + (temp / "status").string() + "' 2>/dev/null || echo 0)\n");
        fs::permissions(temp / "root/usr/bin/git", fs::perms::owner_all);
    }
    std::string check(const std::string& address, bool sign_in) {
        // Removes the previous call's log, so a log found afterwards proves that this call started
        // Git.
        fs::remove(log_);
        return call("git_check", {{"address", address}, {"signIn", sign_in}});
    }
    // Git's arguments after the runner's leading options, then its folder and variables.
    std::vector<std::string> seen() {
        std::vector<std::string> lines;
        std::istringstream in(read(log_));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // 21 is the 20 characters of `core.fsmonitor=false` and the space after it. What remains
        // begins with the plan's own arguments, such as `credential-manager github login
        // --browser`.
        if (!lines.empty())
            lines[0] = lines[0].substr(lines[0].find("core.fsmonitor=false") + 21);
        // The folder's name differs from run to run, so it is replaced with a fixed word. A folder
        // elsewhere keeps its path and fails the comparison.
        if (lines.size() > 1)
            lines[1] = lines[1].starts_with((scratch_ / ".tmp").string()) ? "scratch" : lines[1];
        return lines;
    }

    fs::path log_ = temp / "git.log";
};

// Goes through browser sign-in on GitHub, a silent HTTPS check on GitLab, and SSH, comparing what
// Git received each time.
TEST_F(GitCheckRoads, EachRoadRunsItsPlanInAScratchFolder) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(check("https://github.com/team/shop.git", true), "null");
    EXPECT_EQ(seen(), (Lines{"credential-manager github login --browser", "scratch", "GIT_CONFIG_NOSYSTEM=1",
                             "GIT_CONFIG_GLOBAL=/dev/null", "GIT_ALLOW_PROTOCOL=https:ssh", "GCM_INTERACTIVE=true",
                             "GIT_SSH_VARIANT=unset", "GIT_SSH_COMMAND=unset"}))
        << "the inherited SSH command never reaches Git";

    EXPECT_EQ(check("https://gitlab.com/team/shop.git", false), "null");
    EXPECT_EQ(seen().at(0),
              "-c http.followRedirects=false -c http.sslVerify=true -c credential.helper=manager "
              "-c credential.interactive=false ls-remote -- https://gitlab.com/team/shop.git HEAD");
    EXPECT_EQ(seen().at(5), "GCM_INTERACTIVE=false");

    // Browser sign-in doesn't apply to an SSH address, so the plan itself fails and no log
    // appears.
    EXPECT_EQ(check("git@github.com:team/shop.git", true), "error: " + browser_login_refusal());
    EXPECT_FALSE(fs::exists(log_)) << "refused before Git runs";
    // The test root holds a Git but no ssh yet, so the plan can't be made.
    EXPECT_EQ(check("git@github.com:team/shop.git", false), "error: Штатный OpenSSH не найден");
    EXPECT_FALSE(fs::exists(log_));

    // An empty script is enough: the planted Git doesn't run it, so it only has to be found.
    write(temp / "root/usr/bin/ssh", "#!/bin/sh\n");
    fs::permissions(temp / "root/usr/bin/ssh", fs::perms::owner_all);
    // Makes the planted Git fail from here on. The reply is the general refusal, yet the log is
    // still written, so the SSH variables can be examined.
    write(temp / "status", "128\n");
    EXPECT_EQ(check("git@github.com:team/shop.git", false), "error: " + std::string(kAccessNotConfirmed));
    const Lines ssh = seen();
    ASSERT_EQ(ssh.size(), 8u);
    EXPECT_EQ(ssh[6], "GIT_SSH_VARIANT=ssh");
    EXPECT_EQ(ssh[7], "GIT_SSH_COMMAND=" + ssh_command_text(temp / "root/usr/bin/ssh"));
    EXPECT_TRUE(scratch_is_empty());
}

// Uses the installed Git against a local HTTPS server, to show that the plan's options have their
// effect and not just that they are passed.
TEST_F(GitCommands, RealGitReadsADirectHttpsRemoteAndRefusesARedirect) {
    const fs::path served = temp / "served";
    fs::create_directories(served / "team");
    git(temp.path(), {"init", "-q", "--bare", (served / "team/shop.git").string()});
    // Writes a commit object without moving a branch. The check needs only a successful exit from
    // Git, not a listed HEAD.
    git(temp.path(), {"-C", (served / "team/shop.git").string(), "commit-tree", "-m", "first",
                      "4b825dc642cb6eb9a060e54bf8d69288fbee4904"});
    test::HttpsPeer peer(test::HttpsPeer::Kind::git, served);
    ASSERT_TRUE(peer.ok());
    // Certificate checking stays on in the plan, so Git has to be told of the authority behind the
    // test server's certificate.
    env.set("GIT_SSL_CAINFO", peer.ca_file());
    EXPECT_EQ(call("git_check", {{"address", peer.url("/team/shop.git")}, {"signIn", false}}), "null");
    // Leads to the same repository through a redirect. Git is told not to follow one, so the check
    // must fail.
    EXPECT_EQ(call("git_check", {{"address", peer.url("/moved/team/shop.git")}, {"signIn", false}}),
              "error: " + std::string(kAccessNotConfirmed));
    // Leaves `signIn` out: the request is refused while its arguments are read, before the handler
    // runs.
    EXPECT_EQ(call("git_check", {{"address", peer.url("/team/shop.git")}}),
              "error: command git_check missing required key signIn");
    EXPECT_TRUE(scratch_is_empty());
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
