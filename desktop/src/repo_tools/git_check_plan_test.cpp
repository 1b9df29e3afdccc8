/*
 * Compares planned Git runs, argument by argument, with the expected ones for HTTPS, SSH and both
 * sign-in services. Addresses go through the real address check first, and the SSH lookup is
 * replaced by a lambda, so no client has to be installed and its calls can be counted. Arguments
 * and environment are compared as ordered lists, so a changed order fails as well as a changed
 * value.
 */
#include "desktop/src/repo_tools/git_check_plan.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;
const std::filesystem::path kSsh = "/usr/bin/ssh";

// The order must match the plan's, because the environment is a vector of pairs and not a map.
Env base_env(bool sign_in) {
    return {{"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_CONFIG_GLOBAL", "/dev/null"},
            {"GIT_ALLOW_PROTOCOL", "https:ssh"},
            {"GCM_INTERACTIVE", sign_in ? "true" : "false"}};
}

// The address must be a valid one: a failed EXPECT does not stop the helper, and the result is
// dereferenced next. `asked` counts lookups when given. The lambda captures by reference, which
// holds because it is called during plan_git_check.
Result<GitCheckPlan> plan(std::string_view address, bool sign_in, std::optional<std::filesystem::path> ssh = kSsh,
                          int* asked = nullptr) {
    auto checked = check_git_address(address);
    EXPECT_TRUE(checked) << address;
    return plan_git_check(*checked, sign_in, [&] {
        if (asked)
            ++*asked;
        return ssh;
    });
}

TEST(PlanGitCheck, HttpsWithoutSignInListsTheRemoteWithPromptsOff) {
    int asked = 0;
    auto run = plan("https://example.org/a/b.git", false, kSsh, &asked);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->args,
              (std::vector<std::string>{"-c", "http.followRedirects=false", "-c", "http.sslVerify=true", "-c",
                                        "credential.helper=manager", "-c", "credential.interactive=false", "ls-remote",
                                        "--", "https://example.org/a/b.git", "HEAD"}));
    EXPECT_EQ(run->env, base_env(false));
    EXPECT_EQ(run->limit, std::chrono::seconds(20));
    EXPECT_EQ(asked, 0) << "no SSH client is looked for on an HTTPS road";
}

TEST(PlanGitCheck, GitHubSignInRunsOnlyTheCredentialManagersLogin) {
    // The mixed-case host also shows that the service is recognised from the checked, lower-cased
    // host and not from the typed text.
    auto run = plan("https://GitHub.com/a/b", true);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->args, (std::vector<std::string>{"credential-manager", "github", "login", "--browser"}));
    EXPECT_EQ(run->env, base_env(true));
    EXPECT_EQ(run->limit, std::chrono::seconds(180));
}

TEST(PlanGitCheck, GitLabSignInListsTheRemoteInteractively) {
    // Unlike the GitHub case, sign-in and access check are one run here, so the address is among
    // the arguments and the longer limit covers both.
    auto run = plan("https://gitlab.com/g/p.git", true);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->args,
              (std::vector<std::string>{"-c", "http.followRedirects=false", "-c", "http.sslVerify=true", "-c",
                                        "credential.helper=manager", "-c", "credential.interactive=true", "-c",
                                        "credential.gitLabAuthModes=browser", "ls-remote", "--",
                                        "https://gitlab.com/g/p.git", "HEAD"}));
    EXPECT_EQ(run->limit, std::chrono::seconds(180));
}

TEST(PlanGitCheck, SignInOnlyForHttpsOnTheTwoServices) {
    // SSH is refused even on the two services, and HTTPS on any other host; the lookup's answer
    // plays no part.
    for (std::string_view address : {"git@github.com:a/b", "ssh://git@gitlab.com/a/b", "https://example.org/a/b"}) {
        auto run = plan(address, true);
        ASSERT_FALSE(run) << address;
        EXPECT_EQ(run.error().text, "Вход через браузер доступен для HTTPS на github.com и gitlab.com");
    }
}

TEST(PlanGitCheck, SshUsesTheSystemClientWithFixedOptions) {
    auto run = plan("git@github.com:a/b.git", false);
    ASSERT_TRUE(run);
    // No credential options are expected, since those are added for HTTPS alone; the two HTTP
    // settings stay because they are set for both kinds.
    EXPECT_EQ(run->args, (std::vector<std::string>{"-c", "http.followRedirects=false", "-c", "http.sslVerify=true",
                                                   "ls-remote", "--", "git@github.com:a/b.git", "HEAD"}));
    Env env = base_env(false);
    env.emplace_back("GIT_SSH_VARIANT", "ssh");
    env.emplace_back("GIT_SSH_COMMAND",
                     "\"/usr/bin/ssh\" -o BatchMode=yes -o StrictHostKeyChecking=yes -o ConnectTimeout=8 "
                     "-o PermitLocalCommand=no -o ClearAllForwardings=yes -o ForwardAgent=no");
    EXPECT_EQ(run->env, env);

    // With no client found the plan fails as a whole instead of leaving Git to pick one from its
    // search path.
    auto missing = plan("ssh://git@host/a/b", false, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "Штатный OpenSSH не найден");
    // Twenty characters are the 18 of the path and its two quotes. Where the backslash is no path
    // separator, it is the function's own replacement that turns it round.
    EXPECT_EQ(ssh_command_text("C:\\Windows\\ssh.exe").substr(0, 20), "\"C:/Windows/ssh.exe\"");
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
