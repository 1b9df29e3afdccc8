/*
 * Builds Git commands, runs them to their end and takes apart their NUL-separated answers. A
 * GitSetup goes into run_git, which returns a GitProcess holding both the command and its hooks
 * folder; the caller appends a subcommand with add and passes the object to finish_git.
 * filter_overrides works on the output of an earlier configuration listing, and its result goes
 * through add ahead of the subcommand.
 */
#include "workspace/git_process.hpp"

#include "core/ascii.hpp"
#include "platform/program_lookup.hpp"

#include <algorithm>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

// Variables that would point Git at another repository or configuration, and the API key,
// which Git and any program it starts have no business seeing.
bool is_always_removed(std::string_view upper) {
    // The comparisons are exact, so the caller must upper-case the name first. The prefix test
    // also catches numbered names such as GIT_CONFIG_KEY_0.
    return upper == "GIT_DIR" || upper == "GIT_WORK_TREE" || upper == "GIT_INDEX_FILE" || upper == "GIT_COMMON_DIR" ||
           upper.starts_with("GIT_CONFIG") || upper == "ORVANE_API_KEY";
}

}  // namespace

void GitProcess::add(std::initializer_list<std::string_view> args) {
    for (std::string_view arg : args)
        command.args.emplace_back(arg);
}

void GitProcess::add(const std::vector<std::string>& args) {
    command.args.insert(command.args.end(), args.begin(), args.end());
}

Result<GitProcess> run_git(const fs::path& folder, GitSetup setup, platform::TimeLimit limit) {
    auto hooks = platform::TempFolder::make(
        setup.hooks_parent.empty() ? platform::system_temp_folder() : setup.hooks_parent, ".orvane-hooks-");
    if (!hooks)
        return std::unexpected(std::move(hooks.error()));

    GitProcess git(platform::Command{.program = std::move(setup.program),
                                     .env = platform::Environment::inherit(),
                                     .cwd = folder,
                                     .timeout = limit},
                   std::move(*hooks));
    platform::Command& command = git.command;
    // Only setup.program has been moved from by now, so also_removed is still usable; an empty
    // std::function is tested first because calling one throws.
    command.env.remove_if([&](std::string_view name) {
        const std::string upper = core::ascii_upper(name);
        return is_always_removed(upper) || (setup.also_removed && setup.also_removed(upper));
    });
    // Set after the removal, so an also_removed that matches this name cannot strip it.
    command.env.set("GIT_TERMINAL_PROMPT", "0");
    command.args = {"--no-pager", "--no-optional-locks", "-c", "core.hooksPath=" + git.hooks_.path().string(),
                    "-c",         "core.fsmonitor=false"};
    return git;
}

Result<GitSetup> library_git_setup() {
    auto program = platform::find_program("git");
    if (!program)
        return std::unexpected(std::move(program.error()));
    return GitSetup{.program = std::move(*program), .also_removed = {}, .hooks_parent = {}};
}

Result<GitProcess> run_git(const fs::path& folder, platform::TimeLimit limit) {
    auto setup = library_git_setup();
    if (!setup)
        return std::unexpected(std::move(setup.error()));
    return run_git(folder, std::move(*setup), limit);
}

Result<platform::ProcessResult> finish_git(const GitProcess& git, const platform::RunToEnd& run) {
    auto result = run(git.command);
    // Only a timeout becomes an error here; a non-zero exit comes back as a normal result for the
    // caller to judge.
    if (result && result->timed_out)
        return fail(std::string(kGitLate));
    return result;
}

// The pieces are views into `text`, so its buffer must outlive them.
std::vector<std::string_view> split_at_zero(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a further NUL, find gives npos and min cuts it to the size: "tail" yields one
        // piece and pos 5 ends the loop.
        const std::size_t zero = std::min(text.find('\0', pos), text.size());
        parts.push_back(text.substr(pos, zero - pos));
        pos = zero + 1;
    }
    return parts;
}

std::expected<std::vector<std::string>, std::string> filter_overrides(std::string_view config_names) {
    constexpr std::string_view kSection = "filter.";
    std::vector<std::string> args;
    for (std::string_view name : split_at_zero(config_names)) {
        if (!name.starts_with(kSection))
            continue;
        // A driver name may itself hold dots, so the key starts after the last one:
        // "filter.my.dotted.process" has the key "process".
        const std::size_t last_dot = name.rfind('.');
        const std::string_view key = name.substr(last_dot + 1);
        const char* value = key == "clean" || key == "smudge" || key == "process" ? ""
                            : key == "required"                                   ? "false"
                                                                                  : nullptr;
        if (value == nullptr)
            continue;
        // Checked only for keys that need an override. For "filter.a=b.smudge" last_dot is 10, so
        // the answer is substr(7, 3), "a=b", and the arguments gathered so far are dropped.
        if (name.find('=') != std::string_view::npos) {
            const std::size_t driver = std::min(kSection.size(), last_dot);
            return std::unexpected(std::string(name.substr(driver, last_dot - driver)));
        }
        args.emplace_back("-c");
        args.push_back(std::string(name) + "=" + value);
    }
    return args;
}

}  // namespace orvane::workspace
