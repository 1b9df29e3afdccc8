// Every Git process of both programs is prepared here. A repository is data, never code we
// agree to run: a folder the user opens may come from an archive with its `.git` in it, and
// its configuration can name hook programs, a file-system monitor and checkout filters that
// Git would otherwise start. So each process is pointed at an empty private hooks folder
// (made with mkdtemp, 0700, removed when the process is done), has the file-system monitor
// turned off, and loses the variables that would point Git at another repository or
// configuration; callers that make Git read file contents also empty the filter drivers
// with `filter_overrides`, and a diff adds --no-ext-diff and --no-textconv itself.
#pragma once
#include "core/result.hpp"
#include "platform/process.hpp"
#include "platform/temp_folder.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

// Git answers a read (symbolic-ref, rev-parse, config, worktree list) from local files within
// milliseconds; 5 s leaves room for a loaded machine and still ends a run that blocks, as one
// does on a FIFO that the repository's configuration includes.
inline constexpr std::chrono::milliseconds kGitReadTime{5'000};
// What a Git run past its limit answers; its whole process group is killed by then.
inline constexpr std::string_view kGitLate = "Git не ответил вовремя";

// What differs between the programs' Git processes. The command line and the library's
// worktree and branch queries take `git` by name (`platform::find_program`); the desktop
// passes its fixed-place program and a longer list of variables to remove.
struct GitSetup {
    std::filesystem::path program;  // absolute
    // Variables removed besides GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, GIT_COMMON_DIR, every
    // GIT_CONFIG* and ORVANE_API_KEY; it is given the name with ASCII letters upper-cased.
    std::function<bool(std::string_view upper_name)> also_removed;
    // Where the empty hooks folder is made; empty: the system's temporary folder.
    std::filesystem::path hooks_parent;
};

// A prepared Git process. Complete `command` (arguments after the leading options, more
// environment, the streams) and run it while this object lives: the hooks folder that
// core.hooksPath names is removed with it.
class GitProcess {
public:
    platform::Command command;

    void add(std::initializer_list<std::string_view> args);
    void add(const std::vector<std::string>& args);

private:
    friend Result<GitProcess> run_git(const std::filesystem::path& folder, GitSetup setup, platform::TimeLimit limit);
    GitProcess(platform::Command started, platform::TempFolder hooks)
        : command(std::move(started)), hooks_(std::move(hooks)) {}
    platform::TempFolder hooks_;
};

// Git started in `folder`, standard input empty, its environment the running process's
// without the removed variables and with GIT_TERMINAL_PROMPT=0, and the leading arguments
// --no-pager, --no-optional-locks, -c core.hooksPath=<empty folder>, -c core.fsmonitor=false,
// ended when `limit` passes. Fails with the system's error when the hooks folder cannot be made.
Result<GitProcess> run_git(const std::filesystem::path& folder, GitSetup setup, platform::TimeLimit limit);

// The library's form: `git` found by name in the fixed places of `platform::find_program`
// (the system's not-found error when there is none), nothing more removed.
Result<GitSetup> library_git_setup();
Result<GitProcess> run_git(const std::filesystem::path& folder,
                           platform::TimeLimit limit);  // with library_git_setup()

// Runs `git` to its end through `run`: kGitLate when its limit passed first.
Result<platform::ProcessResult> finish_git(const GitProcess& git,
                                           const platform::RunToEnd& run = platform::run_process);

// The pieces of Git's NUL-separated output; a final NUL ends the last piece and adds none.
std::vector<std::string_view> split_at_zero(std::string_view text);

// The "-c" arguments that switch off every filter driver among `config_names`, Git's
// NUL-separated listing of configuration names: each "filter.<driver>.clean", ".smudge" and
// ".process" is set empty and each "filter.<driver>.required" to false, in the listing's
// order. "-c" splits its setting at the first "=", so a listed name holding one cannot be
// overridden: the answer is then that name's driver, for the caller's refusal.
std::expected<std::vector<std::string>, std::string> filter_overrides(std::string_view config_names);

}  // namespace orvane::workspace
