// The access check's plan run by real Git against real servers: Git's smart HTTP behind a
// TLS server with a CA made for the run (a direct address passes, a redirected one fails),
// and Debian's sshd through the OpenSSH client found at its fixed place (a host whose key is
// not known yet is refused, and its key is not written down).
#include "desktop/src/repo_tools/git_check_plan.hpp"

#include "core/test_hooks.hpp"
#include "platform/process.hpp"
#include "support/https_peer.hpp"
#include "support/scoped_env.hpp"
#include "support/sshd_peer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;

Result<platform::ProcessResult> git(const fs::path& cwd, std::vector<std::string> args, platform::Environment env) {
    return platform::run_process({.program = "/usr/bin/git",
                                  .args = std::move(args),
                                  .env = std::move(env),
                                  .cwd = cwd,
                                  .timeout = std::chrono::seconds(60),
                                  .new_session = true});
}

class GitCheckPlanPeer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(served_ / "team");
        env_.set("HOME", work_.path().string());
        env_.set("PATH", "/usr/bin:/bin");
        env_.set("GIT_TERMINAL_PROMPT", "0");
        ASSERT_TRUE(git(work_.path(), {"init", "-q", "--bare", repo_.string()}, env_));
        ASSERT_TRUE(git(work_.path(),
                        {"-C", repo_.string(), "-c", "user.name=T", "-c", "user.email=t@example.org", "commit-tree",
                         "-m", "first", "4b825dc642cb6eb9a060e54bf8d69288fbee4904"},
                        env_));  // an object is enough for the server to start
    }

    // Whether Git, run as the plan for `address` says, confirms access.
    bool check(const std::string& address) {
        auto checked = check_git_address(address);
        EXPECT_TRUE(checked) << address << ": " << (checked ? "" : checked.error().text);
        if (!checked)
            return false;
        auto plan = plan_git_check(*checked, false, find_ssh_exe);
        EXPECT_TRUE(plan) << address << ": " << (plan ? "" : plan.error().text);
        if (!plan)
            return false;
        platform::Environment run_env = env_;
        for (const auto& [name, value] : plan->env)
            run_env.set(name, value);
        auto ran = git(work_.path(), plan->args, run_env);
        return ran && ran->exit.success();
    }

    test::TempFolder work_{"orvane-git-check-"};
    fs::path served_ = work_ / "served";
    fs::path repo_ = served_ / "team" / "shop.git";
    platform::Environment env_;
};

TEST_F(GitCheckPlanPeer, ListsADirectHttpsRemoteAndRefusesARedirect) {
    test::HttpsPeer peer(test::HttpsPeer::Kind::git, served_);
    ASSERT_TRUE(peer.ok());
    env_.set("GIT_SSL_CAINFO", peer.ca_file());
    EXPECT_TRUE(check(peer.url("/team/shop.git")));
    EXPECT_FALSE(check(peer.url("/moved/team/shop.git")));
}

TEST_F(GitCheckPlanPeer, SshAcceptsOnlyAKnownHostKey) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "the OpenSSH client is planted through ORVANE_TEST_SYSTEM_ROOT";
    test::SshPeer sshd;
    ASSERT_TRUE(sshd.ok());
    // ssh reads the user's own ~/.ssh whatever $HOME says: the planted client points it at
    // the test's configuration (options given on the command line still win) and logs how
    // it was called.
    const fs::path root = work_ / "root", log = work_ / "ssh.log";
    fs::create_directories(root / "usr/bin");
    std::ofstream(root / "usr/bin/ssh") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string()
                                        << "'\nexec /usr/bin/ssh -F '" << sshd.client_config() << "' \"$@\"\n";
    fs::permissions(root / "usr/bin/ssh", fs::perms(0755));
    test::ScopedEnv system_root("ORVANE_TEST_SYSTEM_ROOT", root.string());
    ASSERT_EQ(find_ssh_exe(), root / "usr/bin/ssh");

    const std::string address = "ssh://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + repo_.string();
    EXPECT_FALSE(check(address)) << "an unknown host key is never accepted";
    EXPECT_EQ(fs::file_size(sshd.known_hosts()), 0u);
    std::ofstream(sshd.known_hosts()) << sshd.host_line() << "\n";
    EXPECT_TRUE(check(address));

    std::stringstream calls;
    calls << std::ifstream(log).rdbuf();
    EXPECT_NE(calls.str().find("-o BatchMode=yes -o StrictHostKeyChecking=yes -o ConnectTimeout=8"), std::string::npos)
        << calls.str();
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
