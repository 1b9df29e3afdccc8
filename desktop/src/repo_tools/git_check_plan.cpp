/*
 * Builds the arguments, environment and time limit for one Git run. A GitHub sign-in ends early
 * with a login command; the other accepted cases end in ls-remote, with credential options for
 * HTTPS or a fixed client command for SSH.
 */
#include "desktop/src/repo_tools/git_check_plan.hpp"

#include "platform/program_lookup.hpp"

namespace orvane::desktop::repo_tools {

std::string browser_login_refusal() {
    return "Вход через браузер доступен для HTTPS на " + std::string(kGitHubHost) + " и " + std::string(kGitLabHost);
}

Error openssh_not_found_error() { return Error{std::string(kOpenSshNotFound)}; }

std::optional<std::filesystem::path> find_ssh_exe() { return platform::find_system_file("/usr/bin/ssh"); }

std::string ssh_command_text(const std::filesystem::path& ssh) {
    std::string path = ssh.string();
    // Git hands this text to a shell, where a backslash can act as an escape; forward slashes
    // avoid that, and the quotes keep a path with spaces together.
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return "\"" + path +
           "\" -o BatchMode=yes -o StrictHostKeyChecking=yes -o ConnectTimeout=8 -o PermitLocalCommand=no "
           "-o ClearAllForwardings=yes -o ForwardAgent=no";
}

Result<GitCheckPlan> plan_git_check(const GitAddress& address, bool sign_in,
                                    const std::function<std::optional<std::filesystem::path>()>& find_ssh) {
    // System and global configuration are shut out, so the settings the run needs, such as the
    // credential helper, are passed with "-c" below.
    GitCheckPlan plan{.env = {{"GIT_CONFIG_NOSYSTEM", "1"},
                              {"GIT_CONFIG_GLOBAL", "/dev/null"},
                              {"GIT_ALLOW_PROTOCOL", "https:ssh"},
                              {"GCM_INTERACTIVE", sign_in ? "true" : "false"}},
                      .limit = sign_in ? kSignInLimit : kCheckLimit};
    if (sign_in) {
        if (address.ssh || (address.host != kGitHubHost && address.host != kGitLabHost))
            return fail(browser_login_refusal());
        if (address.host == kGitHubHost) {
            // The address is not among these arguments: this run signs in and does not test access
            // to the repository.
            plan.args = {"credential-manager", "github", "login", "--browser"};
            return plan;
        }
    } else if (address.ssh) {
        const auto ssh = find_ssh();
        if (!ssh)
            return std::unexpected(openssh_not_found_error());
        // Names the client's kind outright, so Git need not guess it from the command.
        plan.env.emplace_back("GIT_SSH_VARIANT", "ssh");
        plan.env.emplace_back("GIT_SSH_COMMAND", ssh_command_text(*ssh));
    }
    plan.args = {"-c", "http.followRedirects=false", "-c", "http.sslVerify=true"};
    if (!address.ssh) {
        plan.args.insert(plan.args.end(), {"-c", "credential.helper=manager", "-c",
                                           sign_in ? "credential.interactive=true" : "credential.interactive=false"});
        // Reached with sign_in set for GitLab alone, as GitHub has returned and other hosts were
        // refused.
        if (sign_in)
            plan.args.insert(plan.args.end(), {"-c", "credential.gitLabAuthModes=browser"});
    }
    // "--" ends the options, so the address cannot be taken for one.
    plan.args.insert(plan.args.end(), {"ls-remote", "--", address.address, "HEAD"});
    return plan;
}

}  // namespace orvane::desktop::repo_tools
