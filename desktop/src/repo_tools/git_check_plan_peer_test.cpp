// The access check's plan run by real Git against Git's smart HTTP behind a TLS server
// with a CA made for the run: a direct address passes, a redirected one fails.
#include "desktop/src/repo_tools/git_check_plan.hpp"

#include "platform/process.hpp"
#include "support/https_peer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;

Result<platform::ProcessResult> git(const fs::path& cwd, std::vector<std::string> args, platform::Environment env) {
    return platform::run_process({.program = "/usr/bin/git", .args = std::move(args), .env = std::move(env),
                                  .cwd = cwd, .timeout = std::chrono::seconds(60), .new_session = true});
}

TEST(GitCheckPlanPeer, ListsADirectHttpsRemoteAndRefusesARedirect) {
    test::TempFolder work("orvane-git-check-");
    const fs::path served = work / "served";
    fs::create_directories(served / "team");
    platform::Environment env;
    env.set("HOME", work.path().string());
    env.set("PATH", "/usr/bin:/bin");
    env.set("GIT_TERMINAL_PROMPT", "0");
    ASSERT_TRUE(git(work.path(), {"init", "-q", "--bare", (served / "team/shop.git").string()}, env));
    ASSERT_TRUE(git(work.path(),
                    {"-C", (served / "team/shop.git").string(), "-c", "user.name=T", "-c", "user.email=t@example.org",
                     "commit-tree", "-m", "first", "4b825dc642cb6eb9a060e54bf8d69288fbee4904"},
                    env));  // an object is enough for the server to start

    test::HttpsPeer peer(test::HttpsPeer::Kind::git, served);
    ASSERT_TRUE(peer.ok());
    env.set("GIT_SSL_CAINFO", peer.ca_file());
    auto check = [&](const std::string& address) {
        auto checked = check_git_address(address);
        EXPECT_TRUE(checked) << address << ": " << (checked ? "" : checked.error().text);
        if (!checked) return false;
        auto plan = plan_git_check(*checked, false, [] { return std::nullopt; });
        EXPECT_TRUE(plan) << address;
        platform::Environment run_env = env;
        for (const auto& [name, value] : plan->env) run_env.set(name, value);
        auto ran = git(work.path(), plan->args, run_env);
        return ran && ran->exit.success();
    };
    EXPECT_TRUE(check(peer.url("/team/shop.git")));
    EXPECT_FALSE(check(peer.url("/moved/team/shop.git")));
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
