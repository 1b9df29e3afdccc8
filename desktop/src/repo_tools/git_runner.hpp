// The desktop's Git runner. Git comes only from its fixed places (/usr/bin/git,
// /usr/local/bin/git, then the user's ~/.local/bin/git; never PATH, never through a link),
// runs in a session of its own with standard input and error on /dev/null, without the API
// key, prompts, traces or the variables that would point it at another repository,
// configuration, transport or prompt program, and with the repository's hooks and
// file-system monitor off (workspace::run_git). Every run is bounded in time and output, and
// when its time passes its whole process group is killed: no Git outlives the answer.
//
// The runs are jobs on the runtime's blocking pool, each registered with the window's children
// while it runs so that the exit path ends it; the asynchronous commands await them.
#pragma once
#include "core/result.hpp"
#include "desktop/host/runtime.hpp"
#include "desktop/src/shell/children.hpp"
#include "workspace/git_process.hpp"

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::repo_tools {

inline constexpr std::string_view kGitNotFound = "Git не найден. Для подключения репозитория нужен установленный Git";
inline constexpr std::string_view kGitListingLate = workspace::kGitLate;
inline constexpr std::string_view kGitListingTooLong = "Список Git превышает допустимый размер";
inline constexpr std::string_view kGitStatusLate = "Операция Git не завершилась вовремя";

inline constexpr std::size_t kGitListingLimit = 65'536;                                // bytes of one listing's output
inline constexpr std::chrono::milliseconds kGitListingTime = workspace::kGitReadTime;  // one listing run

// A Git process for `root` from the fixed places, to be completed with the caller's `-c`
// options, subcommand and arguments (and, where needed, environment settings) and run by
// `run_git_listing` or `run_git_status`. Fails with kGitNotFound when no place qualifies, or
// with the system's error when its hooks folder cannot be made.
Result<workspace::GitProcess> git_command(const std::filesystem::path& root);

// What a listing run gave: the output, or that Git failed with a non-zero exit code (a Git
// ended by a signal counts as 128 + the signal).
struct GitListing {
    int exit_code = 0;
    std::string output;     // Git's standard output as UTF-8, invalid sequences replaced; empty on failure
    bool replaced = false;  // the output was not valid UTF-8: it no longer names Git's things exactly
    bool failed() const noexcept { return exit_code != 0; }
};

// Runs `git` with its output captured, within kGitListingTime and kGitListingLimit:
// kGitListingLate when the time passes first, kGitListingTooLong when more output came,
// the system's error when Git cannot be started.
asio::awaitable<Result<GitListing>> run_git_listing(host::Runtime& runtime, shell::ChildRegistry& children,
                                                    workspace::GitProcess git);

// Runs `git` with its output discarded, within `limit`: whether it exited with status 0, or
// kGitStatusLate when the limit passes first, or the system's error when it cannot start.
asio::awaitable<Result<bool>> run_git_status(host::Runtime& runtime, shell::ChildRegistry& children,
                                             workspace::GitProcess git, std::chrono::milliseconds limit);

// Whether `root` is the top folder of a Git working tree (false inside one, outside any, in a
// bare repository or inside a .git folder).
asio::awaitable<Result<bool>> git_show_prefix(host::Runtime& runtime, shell::ChildRegistry& children,
                                              std::filesystem::path root);

// Exactly 40 or 64 hexadecimal digits (either case): the only form a commit id may take
// before it becomes a Git argument.
bool is_commit_id(std::string_view text) noexcept;

// The commit checked out in `root` (`rev-parse --verify HEAD` through the library's Git,
// found by name, registered with `children`, within kGitListingTime), for the record of a
// task's start. None when Git fails (no repository, no commit yet) or answers anything but a
// commit id; kGitListingLate when its time passes, the system's error when Git cannot start,
// the decoder's when its output is not UTF-8. Blocking.
Result<std::optional<std::string>> git_head_commit(shell::ChildRegistry& children, const std::filesystem::path& root);

}  // namespace orvane::desktop::repo_tools
