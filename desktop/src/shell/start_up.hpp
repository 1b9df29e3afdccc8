// Start-up of the desktop program: its two roles, and the daemon starter of the window role.
#pragma once
#include "core/result.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::desktop::shell {

// Only argument 1 counts, compared byte for byte: no other position, case or "=" form.
inline constexpr std::string_view kLocalDaemonSwitch = "--local-daemon";
bool is_local_daemon_role(int argc, const char* const* argv);

inline constexpr int kStartFailureStatus = 101;
inline constexpr std::string_view kCannotStart = "Не удалось запустить Orvane Veltra";
inline constexpr std::string_view kContextFailed = "Не удалось создать контекст приложения Orvane Veltra";

// The one line written to standard error when the thread that builds the application context
// ends by a fatal error: kContextFailed and the error's own words, with any line break or
// other control character of theirs turned into a space.
std::string context_failure_notice(const std::exception_ptr& failure);

// The body of the daemon-starter thread: when `ping` says no daemon listens, starts
// `program()` with the switch, detached from this process, and waits for it to end. An error
// of the ping, or a daemon that answers, starts nothing; every failure ends it silently, and
// a daemon that ends is not started again.
void ensure_local_daemon(const std::function<Result<bool>()>& ping,
                         const std::function<Result<std::filesystem::path>()>& program);

}  // namespace orvane::desktop::shell
