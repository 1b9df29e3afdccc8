#include "workspace/worktree.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"
#include "platform/os_error.hpp"
#include "platform/profile_dir.hpp"
#include "platform/program_lookup.hpp"
#include "platform/temp_folder.hpp"

#include <algorithm>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kListFailed = "Git не смог прочитать рабочие деревья";
constexpr std::string_view kCreateFailed = "Git не создал рабочее дерево: ";
constexpr std::size_t kMaxBranchName = 60;

// Variables that would point Git at another repository or configuration, and the API key,
// which Git and any program it starts have no business seeing.
bool is_removed_variable(std::string_view name) {
    const std::string upper = core::ascii_upper(name);
    return upper == "GIT_DIR" || upper == "GIT_WORK_TREE" || upper == "GIT_INDEX_FILE" ||
           upper == "GIT_COMMON_DIR" || upper.starts_with("GIT_CONFIG") ||
           upper == "ORVANE_API_KEY";
}

bool is_valid_branch_name(std::string_view name) {
    return !name.empty() && name.size() <= kMaxBranchName && core::is_ascii_alnum(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return core::is_ascii_alnum(c) || c == '-' || c == '_'; });
}

std::vector<std::string_view> split_at_zero(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t zero = std::min(text.find('\0', pos), text.size());
        parts.push_back(text.substr(pos, zero - pos));
        pos = zero + 1;
    }
    return parts;
}

std::string git_error(const platform::ProcessResult& result) {
    return std::string(kCreateFailed) + guard::strip_control_chars(core::utf8_lossy(result.err.bytes));
}

// The names of the checkout filters that Git's configuration defines for `folder`
// ("filter.<name>.<key>"; the name may hold dots).
Result<std::vector<std::string>> configured_filters(const fs::path& folder) {
    auto git = git_command(folder);
    if (!git)
        return std::unexpected(git.error());
    push_git_args(*git, {"config", "-z", "--name-only", "--get-regexp", "^filter\\."});
    auto result = platform::run_process(*git);
    if (!result)
        return std::unexpected(result.error());
    if (result->exit.code == 1)  // no such key
        return std::vector<std::string>{};
    if (!result->exit.success())
        return fail(git_error(*result));
    std::vector<std::string> names;
    for (std::string_view key : split_at_zero(result->out.bytes)) {
        constexpr std::string_view kSection = "filter.";
        const std::size_t last_dot = key.rfind('.');
        if (!key.starts_with(kSection) || last_dot == std::string_view::npos || last_dot <= kSection.size())
            continue;
        std::string name(key.substr(kSection.size(), last_dot - kSection.size()));
        // "-c name=value" splits at the first "=": a filter name holding one cannot be set.
        if (name.find('=') != std::string::npos)
            return fail(std::string(kCreateFailed) + "имя фильтра \"" +
                        guard::strip_control_chars(core::utf8_lossy(name)) + "\" содержит \"=\"");
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

// Removes the folder and what it holds when the scope ends; failures are of no interest.
struct RemoveOnExit {
    fs::path folder;
    ~RemoveOnExit() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

}  // namespace

Result<platform::Command> git_command(const fs::path& folder) {
    auto git = platform::find_program("git");
    if (!git)
        return std::unexpected(git.error());
    platform::Command command;
    command.program = std::move(*git);
    command.cwd = folder;
    command.env = platform::Environment::inherit();
    command.env.remove_if(is_removed_variable);
    command.env.set("GIT_TERMINAL_PROMPT", "0");
    command.args = {"--no-pager", "--no-optional-locks", "-c", "core.fsmonitor=false"};
    return command;
}

void push_git_args(platform::Command& git, std::initializer_list<std::string_view> args) {
    for (std::string_view arg : args)
        git.args.emplace_back(arg);
}

Result<std::vector<WorktreeInfo>> list_worktrees(const fs::path& folder) {
    auto git = git_command(folder);
    if (!git)
        return std::unexpected(git.error());
    push_git_args(*git, {"worktree", "list", "--porcelain", "-z"});
    auto result = platform::run_process(*git);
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
    for (std::string_view line : split_at_zero(*text)) {
        if (line.starts_with(kWorktree)) {
            if (current)
                trees.push_back(std::move(*current));
            current = WorktreeInfo{fs::path(line.substr(kWorktree.size())), std::nullopt};
        } else if (line.starts_with(kBranch) && current) {
            current->branch = std::string(line.substr(kBranch.size()));
        }
    }
    if (current)
        trees.push_back(std::move(*current));
    return trees;
}

Result<WorktreeInfo> create_worktree(const fs::path& folder, std::string_view branch) {
    if (!is_valid_branch_name(branch))
        return fail("Используйте в имени ветки латинские буквы, цифры, дефис и подчёркивание");
    auto trees = list_worktrees(folder);
    if (!trees)
        return std::unexpected(trees.error());
    if (trees->empty())
        return fail("Репозиторий Git не найден");

    std::error_code ec;
    const fs::path main_tree = fs::canonical(trees->front().path, ec);
    if (ec)
        return platform::fail_errno(ec.value());
    if (main_tree == main_tree.root_path())
        return fail("У проекта нет родительского каталога");
    if (main_tree.filename().empty())
        return fail("Имя каталога проекта не указано");
    const fs::path target = main_tree.parent_path() /
                            (core::utf8_lossy(main_tree.filename().string()) + "-" + std::string(branch));
    if (fs::exists(fs::symlink_status(target, ec)))
        return fail("Папка рабочего дерева уже существует");

    // Checkout runs the filter programs that the repository's configuration names; the
    // repository is not trusted to run anything, so each filter is emptied for this call.
    auto filters = configured_filters(folder);
    if (!filters)
        return std::unexpected(filters.error());

    auto profile = platform::profile_dir();
    if (!profile)
        return std::unexpected(profile.error());
    auto hooks = platform::make_temp_folder(*profile, ".tmp");
    if (!hooks)
        return std::unexpected(hooks.error());
    const RemoveOnExit remove_hooks{*hooks};

    auto git = git_command(folder);
    if (!git)
        return std::unexpected(git.error());
    push_git_args(*git, {"-c", "core.hooksPath=" + hooks->string()});
    push_git_args(*git, {"-c", "submodule.recurse=false", "-c", "protocol.allow=never"});
    for (const std::string& name : *filters)
        for (const char* key : {"smudge=", "clean=", "process=", "required=false"})
            push_git_args(*git, {"-c", "filter." + name + "." + key});
    push_git_args(*git, {"worktree", "add", "-b", branch, "--", target.string(), "HEAD"});
    auto result = platform::run_process(*git);
    if (!result)
        return std::unexpected(result.error());
    if (!result->exit.success())
        return fail(git_error(*result));
    return WorktreeInfo{target, std::string(branch)};
}

}  // namespace orvane::workspace
