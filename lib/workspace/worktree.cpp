/*
 * Lists a repository's working trees and creates a new one beside the main tree, with Git run as a
 * child process for every read and change. Each run takes the same path: `run_git` prepares the
 * command, arguments are added, `finish_git` runs it through the caller's `run`, and a failed
 * start, a non-zero exit or unusable output becomes an error. Creation starts with a listing,
 * because the first entry gives the folder from which the target is named. Nothing is kept between
 * calls.
 */
#include "workspace/worktree.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"
#include "workspace/git_process.hpp"
#include "platform/os_error.hpp"
#include "platform/profile_dir.hpp"

#include <algorithm>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kListFailed = "Git не смог прочитать рабочие деревья";
constexpr std::string_view kCreateFailed = "Git не создал рабочее дерево: ";
constexpr std::size_t kMaxBranchName = 60;
// `worktree add` checks out the whole tree: a large repository on a slow disk takes minutes.
// The limit only ends a run that no longer progresses.
constexpr std::chrono::minutes kCheckoutTime{10};

// Emptiness is tested before `front()`, which needs at least one character. A leading letter or
// digit keeps Git from reading the name as an option, and without "/" or "." the name cannot add a
// path component to the target folder.
bool is_valid_branch_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxBranchName && core::is_ascii_alnum(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return core::is_ascii_alnum(c) || c == '-' || c == '_'; });
}

// Git's message may hold bytes that are not UTF-8, so it is converted before the control
// characters are removed. Line feeds stay, as the test of Git's refusal expects.
std::string git_error(const platform::ProcessResult& result) {
    return std::string(kCreateFailed) + guard::strip_control_chars(core::utf8_lossy(result.err.bytes));
}

// The overrides that empty every checkout filter of Git's configuration for `folder`.
Result<std::vector<std::string>> checkout_filter_overrides(const fs::path& folder, const platform::RunToEnd& run) {
    auto git = run_git(folder, kGitReadTime);
    if (!git)
        return std::unexpected(git.error());
    // `-z` ends each key with a zero byte and `--name-only` leaves the values out, so the output
    // is a plain list of keys such as "filter.mark.smudge".
    git->add({"config", "-z", "--name-only", "--get-regexp", "^filter\\."});
    auto result = finish_git(*git, run);
    if (!result)
        return std::unexpected(result.error());
    if (result->exit.code == 1)  // no such key
        return std::vector<std::string>{};
    // Exit status 1 has to be handled before this check, or a repository without filters would be
    // an error.
    if (!result->exit.success())
        return fail(git_error(*result));
    // Git splits a `-c` argument at its first "=", so a filter name with "=" in it cannot be
    // addressed; creation stops instead of leaving that filter active.
    auto overrides = filter_overrides(result->out.bytes);
    if (!overrides)
        return fail(std::string(kCreateFailed) + "имя фильтра \"" +
                    guard::strip_control_chars(core::utf8_lossy(overrides.error())) + "\" содержит \"=\"");
    return std::move(*overrides);
}

}  // namespace

Result<std::vector<WorktreeInfo>> list_worktrees(const fs::path& folder, const platform::RunToEnd& run) {
    auto git = run_git(folder, kGitReadTime);
    if (!git)
        return std::unexpected(git.error());
    git->add({"worktree", "list", "--porcelain", "-z"});
    auto result = finish_git(*git, run);
    if (!result)
        return std::unexpected(result.error());
    if (!result->exit.success())
        return fail(std::string(kListFailed));
    auto text = core::check_utf8(result->out.bytes);
    if (!text)
        return std::unexpected(text.error());

    constexpr std::string_view kWorktree = "worktree ";
    constexpr std::string_view kBranch = "branch refs/heads/";
    std::vector<WorktreeInfo> trees;
    std::optional<WorktreeInfo> current;
    // A record is a "worktree <path>" line followed by its attributes: "worktree /w/shop", "branch
    // refs/heads/main" gives {/w/shop, "main"}. Lines end with a zero byte, so a path may contain
    // a line feed.
    for (std::string_view line : split_at_zero(*text)) {
        if (line.starts_with(kWorktree)) {
            if (current)
                trees.push_back(std::move(*current));
            current = WorktreeInfo{fs::path(line.substr(kWorktree.size())), std::nullopt};
        } else if (line.starts_with(kBranch) && current) {
            current->branch = std::string(line.substr(kBranch.size()));
        }
    }
    // No header follows the last record, so it is stored here.
    if (current)
        trees.push_back(std::move(*current));
    return trees;
}

Result<WorktreeInfo> create_worktree(const fs::path& folder, std::string_view branch, const platform::RunToEnd& run) {
    if (!is_valid_branch_name(branch))
        return fail("Используйте в имени ветки латинские буквы, цифры, дефис и подчёркивание");
    auto trees = list_worktrees(folder, run);
    if (!trees)
        return std::unexpected(trees.error());
    if (trees->empty())
        return fail("Репозиторий Git не найден");

    std::error_code ec;
    // Resolving links makes the new folder a neighbour of the real main tree, not of a link to it.
    const fs::path main_tree = fs::canonical(trees->front().path, ec);
    if (ec)
        return platform::fail_errno(ec.value());
    if (main_tree == main_tree.root_path())
        return fail("У проекта нет родительского каталога");
    if (main_tree.filename().empty())
        return fail("Имя каталога проекта не указано");
    // For /w/shop and the branch "fix" this is /w/shop-fix.
    const fs::path target =
        main_tree.parent_path() / (core::utf8_lossy(main_tree.filename().string()) + "-" + std::string(branch));
    // `symlink_status` does not follow links, so a dangling link also counts as existing.
    if (fs::exists(fs::symlink_status(target, ec)))
        return fail("Папка рабочего дерева уже существует");

    // Checkout runs the filter programs that the repository's configuration names; the
    // repository is not trusted to run anything, so each filter is emptied for this call.
    auto filters = checkout_filter_overrides(folder, run);
    if (!filters)
        return std::unexpected(filters.error());

    // The empty hooks folder lies in the profile folder for this run.
    auto profile = platform::profile_dir();
    if (!profile)
        return std::unexpected(profile.error());
    auto setup = library_git_setup();
    if (!setup)
        return std::unexpected(setup.error());
    setup->hooks_parent = *profile;
    auto git = run_git(folder, std::move(*setup), kCheckoutTime);
    if (!git)
        return std::unexpected(git.error());
    // `-c` options must stand before the subcommand, and they take precedence over the
    // configuration files.
    git->add({"-c", "submodule.recurse=false", "-c", "protocol.allow=never"});
    git->add(*filters);
    // With `-b` Git refuses a branch that already exists, and "--" ends the options before the
    // path.
    git->add({"worktree", "add", "-b", branch, "--", target.string(), "HEAD"});
    auto result = finish_git(*git, run);
    if (!result)
        return std::unexpected(result.error());
    if (!result->exit.success())
        return fail(git_error(*result));
    return WorktreeInfo{target, std::string(branch)};
}

}  // namespace orvane::workspace
