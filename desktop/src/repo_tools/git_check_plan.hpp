// The Git run of an access check, planned from the checked address and whether the user
// asked to sign in through the browser first: Git's arguments, the variables set in its
// environment and its time limit. Pure, so the roads can be read off without a Git; the
// command runs the plan on the sanitised Git runner.
#pragma once
#include "core/result.hpp"
#include "desktop/src/repo_tools/git_address.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::desktop::repo_tools {

inline constexpr std::string_view kOpenSshNotFound = "Штатный OpenSSH не найден";
inline constexpr std::string_view kAccessNotConfirmed =
    "Git не подтвердил доступ. Проверьте адрес, сеть и учётную запись Git";

inline constexpr std::chrono::seconds kCheckLimit{20};
inline constexpr std::chrono::seconds kSignInLimit{180};

struct GitCheckPlan {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;  // set on top of the runner's own
    std::chrono::seconds limit{};

    bool operator==(const GitCheckPlan&) const = default;
};

// "Вход через браузер доступен для HTTPS на github.com и gitlab.com".
std::string browser_login_refusal();

Error openssh_not_found_error();

// The OpenSSH client at its fixed place, links followed; nothing when it is not a file.
std::optional<std::filesystem::path> find_ssh_exe();

// The GIT_SSH_COMMAND text: the quoted client path, then options that allow no prompt, no
// unknown host key, no local command and no forwarding.
std::string ssh_command_text(const std::filesystem::path& ssh);

// `find_ssh` is asked only on the road that needs the client (an SSH check without sign-in).
Result<GitCheckPlan> plan_git_check(const GitAddress& address, bool sign_in,
                                    const std::function<std::optional<std::filesystem::path>()>& find_ssh);

}  // namespace orvane::desktop::repo_tools
