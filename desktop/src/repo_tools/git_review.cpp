/*
 * Builds a review from consecutive Git runs in one folder. It confirms the folder is a work tree's
 * top, reads the names of the configured settings, runs the diff with the filters found there
 * emptied, and lists the new files. The order matters: the diff can't start until the filter names
 * are known. Git's text is stripped of control characters before it is returned.
 */
#include "desktop/src/repo_tools/git_review.hpp"

#include "desktop/src/repo_tools/git_runner.hpp"
#include "guard/terminal_text.hpp"

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The "-c" overrides that empty every filter driver the configuration names. A name that
// did not reach us exactly (not UTF-8, so decoded with replacements) would override some
// other driver and leave its own in place: it is refused like a name holding "=".
Result<std::vector<std::string>> filter_overrides_of(const GitListing& names) {
    // The scan runs only if decoding replaced something, so a name that really contains this
    // character passes when the whole listing was valid. Damaged names outside `filter.` are
    // harmless here and ignored.
    if (names.replaced)
        for (std::string_view name : workspace::split_at_zero(names.output))
            if (name.starts_with("filter.") && name.find(kReplacementCharacter) != std::string_view::npos)
                return fail(std::string(kFilterNameUnsafe));
    auto overrides = workspace::filter_overrides(names.output);
    if (!overrides)
        return fail(std::string(kFilterNameUnsafe));
    return std::move(*overrides);
}

}  // namespace

asio::awaitable<Result<GitReview>> git_diff_review(host::Runtime& runtime, shell::ChildRegistry& children,
                                                   fs::path root, std::optional<std::string> base) {
    if (base && !is_commit_id(*base))
        co_return fail(std::string(kBadBaseCommit));

    auto top = co_await git_show_prefix(runtime, children, root);
    if (!top)
        co_return std::unexpected(std::move(top.error()));
    if (!*top)
        co_return fail(std::string(kNotRepositoryRoot));

    auto config = git_command(root);
    if (!config)
        co_return std::unexpected(std::move(config.error()));
    // `--includes` also brings in filters defined in included files; missing one would leave its
    // program active during the diff. Names are enough, as the values get overridden anyway.
    config->add({"config", "--includes", "--name-only", "--null", "--list"});
    auto names = co_await run_git_listing(runtime, children, std::move(*config));
    if (!names)
        co_return std::unexpected(std::move(names.error()));
    // Unlike a listing of remotes, a failure can't be taken as an empty list: the filters would be
    // unknown.
    if (names->failed())
        co_return fail(std::string(kConfigUnreadable));
    auto overrides = filter_overrides_of(*names);
    if (!overrides)
        co_return std::unexpected(std::move(overrides.error()));

    // The runner already turns hooks and the file-system monitor off.
    auto diff = git_command(root);
    if (!diff)
        co_return std::unexpected(std::move(diff.error()));
    // In a partial clone, Git would otherwise download missing objects in the middle of the diff.
    diff->command.env.set("GIT_NO_LAZY_FETCH", "1");
    diff->command.env.set("GIT_ALLOW_PROTOCOL", "");
    // `-c` is an option of Git itself, so the overrides must stand before `diff`.
    diff->add(*overrides);
    // The final `--` makes Git read the argument before it as a commit, even if a file named HEAD
    // exists.
    diff->add({"diff", "--no-color", "--no-ext-diff", "--no-textconv", "--ignore-submodules=all",
               base ? std::string_view(*base) : "HEAD", "--"});
    auto changes = co_await run_git_listing(runtime, children, std::move(*diff));
    if (!changes)
        co_return std::unexpected(std::move(changes.error()));
    // `git diff` without `--exit-code` succeeds whether or not there are changes, so this is a
    // real failure.
    if (changes->failed())
        co_return fail(std::string(kDiffFailed));

    auto others = git_command(root);
    if (!others)
        co_return std::unexpected(std::move(others.error()));
    // `-z` gives names unquoted and ends each with NUL, so spaces, quotes and line feeds in a name
    // do no harm.
    others->add({"ls-files", "-z", "--others", "--exclude-standard"});
    auto listed = co_await run_git_listing(runtime, children, std::move(*others));
    if (!listed)
        co_return std::unexpected(std::move(listed.error()));
    if (listed->failed())
        co_return fail(std::string(kUntrackedFailed));

    GitReview review{guard::strip_control_chars(changes->output), {}};
    // Empty pieces, such as one after the last NUL, are not file names.
    for (std::string_view name : workspace::split_at_zero(listed->output))
        if (!name.empty())
            review.untracked.push_back(guard::strip_control_chars(name));
    co_return review;
}

}  // namespace orvane::desktop::repo_tools
