/*
 * Prepares Git commands with a restricted environment, runs them and turns each outcome into a
 * listing, a yes or no, or an error text. git_command finds the program and returns a process to
 * which the caller adds arguments; run_git_listing or run_git_status then sets the output and time
 * limits and moves it into a job on the blocking pool, where the child registry runs it.
 * git_show_prefix takes this path. git_head_commit does not: it uses the library's Git and blocks
 * its caller.
 */
#include "desktop/src/repo_tools/git_runner.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "platform/program_lookup.hpp"

#include <algorithm>
#include <array>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;

// Besides the library's list: traces, and the variables that would start a prompt program,
// another transport or a proxy, or switch off certificate checks. Names come upper-cased.
bool is_removed_for_desktop(std::string_view upper) {
    // These match whole names only, so GIT_AUTHOR_NAME passes. GIT_TRACE is matched as a prefix
    // below, which also covers names such as GIT_TRACE2_EVENT.
    static constexpr std::array<std::string_view, 11> kExact = {
        "GIT_DIR",          "GIT_SSH",           "GIT_ASKPASS",      "SSH_ASKPASS",
        "GIT_WORK_TREE",    "GIT_COMMON_DIR",    "GIT_INDEX_FILE",   "GIT_SSH_COMMAND",
        "GIT_CURL_VERBOSE", "GIT_PROXY_COMMAND", "GIT_SSL_NO_VERIFY"};
    return upper.starts_with("GIT_TRACE") || std::ranges::find(kExact, upper) != kExact.end();
}

int exit_code_of(const platform::ExitStatus& exit) {
    if (exit.code)
        return *exit.code;
    // The shell's convention: signal 9 gives 137. With neither a code nor a signal the result is
    // still 128, so the run counts as failed.
    return 128 + exit.signal.value_or(0);
}

Result<GitListing> listing_job(shell::ChildRegistry& children, const platform::Command& command) {
    auto run = children.run(command);
    if (!run)
        return std::unexpected(std::move(run.error()));
    // A run can be both late and cut, and then late is the answer. Cut output is refused before
    // the exit status is looked at, so a partial list is not passed off as a whole one.
    if (run->timed_out)
        return fail(std::string(kGitListingLate));
    if (run->out.cut)
        return fail(std::string(kGitListingTooLong));
    // Whatever Git printed before failing is dropped; only the code is handed on.
    if (!run->exit.success())
        return GitListing{exit_code_of(run->exit), {}, false};
    // Settled before the return, which may move the bytes away.
    const bool valid = core::check_utf8(run->out.bytes).has_value();
    return GitListing{0, valid ? std::move(run->out.bytes) : core::utf8_lossy(run->out.bytes), !valid};
}

Result<bool> status_job(shell::ChildRegistry& children, const platform::Command& command) {
    auto run = children.run(command);
    if (!run)
        return std::unexpected(std::move(run.error()));
    if (run->timed_out)
        return fail(std::string(kGitStatusLate));
    // A non-zero exit and death by a signal are both plain `false`; errors are kept for runs that
    // did not start or did not finish in time.
    return run->exit.success();
}

}  // namespace

Result<workspace::GitProcess> git_command(const fs::path& root) {
    auto program = platform::find_installed_program("git");
    if (!program)
        return fail(std::string(kGitNotFound));
    // Each run states its own limit (run_git_listing, run_git_status); a read's until then.
    auto git = workspace::run_git(
        root, {.program = std::move(*program), .also_removed = is_removed_for_desktop, .hooks_parent = {}},
        kGitListingTime);
    if (!git)
        return git;
    platform::Command& command = git->command;
    // The removal predicate does not match the GCM_ names, so inherited values are overwritten
    // here.
    command.env.set("GCM_TRACE", "0");
    command.env.set("GCM_TRACE_SECRETS", "0");
    // With standard error discarded, callers learn of a failure from the exit status alone.
    command.err = platform::Output::discard;
    command.new_session = true;
    return git;
}

asio::awaitable<Result<GitListing>> run_git_listing(host::Runtime& runtime, shell::ChildRegistry& children,
                                                    workspace::GitProcess git) {
    git.command.out = platform::Output::capture;
    git.command.out_limit = kGitListingLimit;
    git.command.timeout = kGitListingTime;
    // A named job: g++ 12 destroys a temporary of a co_await expression twice.
    auto job = [&children, git = std::move(git)] { return listing_job(children, git.command); };
    auto listing = co_await runtime.blocking<GitListing>(std::move(job));
    co_return listing;
}

asio::awaitable<Result<bool>> run_git_status(host::Runtime& runtime, shell::ChildRegistry& children,
                                             workspace::GitProcess git, std::chrono::milliseconds limit) {
    git.command.out = platform::Output::discard;
    git.command.timeout = limit;
    auto job = [&children, git = std::move(git)] { return status_job(children, git.command); };
    auto success = co_await runtime.blocking<bool>(std::move(job));
    co_return success;
}

// `root` is taken by value so that the coroutine keeps its own copy while suspended.
asio::awaitable<Result<bool>> git_show_prefix(host::Runtime& runtime, shell::ChildRegistry& children, fs::path root) {
    auto git = git_command(root);
    if (!git)
        co_return std::unexpected(std::move(git.error()));
    // A bare repository and the inside of .git print an empty prefix too, so Git is also
    // asked whether the folder is in a work tree: the answer is "true\n" and then the prefix.
    git->add({"rev-parse", "--is-inside-work-tree", "--show-prefix"});
    auto listing = co_await run_git_listing(runtime, children, std::move(*git));
    if (!listing)
        co_return std::unexpected(std::move(listing.error()));
    // Outside any repository Git fails, which here means "not a top folder" and is no error.
    if (listing->failed())
        co_return false;
    constexpr std::string_view kInside = "true\n";
    const std::string_view output = listing->output;
    // At the top Git prints "true\n\n", leaving only a newline to trim away. In `src` the rest is
    // "src/\n", and in a bare repository the first line is "false", so both give false.
    co_return output.starts_with(kInside) && core::trim_white_space(output.substr(kInside.size())).empty();
}

bool is_commit_id(std::string_view text) noexcept {
    // A hyphen is no hex digit, so accepted text cannot be read by Git as an option.
    return (text.size() == 40 || text.size() == 64) && std::ranges::all_of(text, core::is_ascii_hex_digit);
}

Result<std::optional<std::string>> git_head_commit(shell::ChildRegistry& children, const fs::path& root) {
    auto git = workspace::run_git(root, kGitListingTime);
    if (!git)
        return std::unexpected(std::move(git.error()));
    git->add({"rev-parse", "--verify", "HEAD"});
    git->command.err = platform::Output::discard;
    auto run = workspace::finish_git(*git, children.runner());
    if (!run)
        return std::unexpected(std::move(run.error()));
    // Checked before the exit status, so undecodable output is an error even when Git also failed.
    auto text = core::check_utf8(run->out.bytes);
    if (!text)
        return std::unexpected(std::move(text.error()));
    if (!run->exit.success())
        return std::nullopt;
    const std::string_view id = core::trim_white_space(*text);
    if (!is_commit_id(id))
        return std::nullopt;
    // `id` only views text held by this function, so the caller gets a copy.
    return std::string(id);
}

}  // namespace orvane::desktop::repo_tools
