#include "desktop/src/repo_tools/git_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/repo_tools/git_address.hpp"
#include "desktop/src/repo_tools/git_check_plan.hpp"
#include "desktop/src/repo_tools/git_remotes.hpp"
#include "desktop/src/repo_tools/git_review.hpp"
#include "desktop/src/repo_tools/git_runner.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "platform/temp_folder.hpp"

namespace orvane::desktop::repo_tools {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::CommandKind;
using commands::JsonText;

constexpr std::string_view kOpenRepositoryRoot = "Откройте корневую папку репозитория Git";
constexpr std::string_view kOriginNotAdded =
    "Git не добавил origin. Проверьте, есть ли уже origin и доступна ли папка для записи";
constexpr std::chrono::milliseconds kProbeTime{5'000};
constexpr std::chrono::milliseconds kAddOriginTime{5'000};

// Git runs that need no repository run in a private empty folder of their own, so nothing
// of the project or of the folder the program was started in is read.
Result<platform::TempFolder> scratch_folder() { return platform::TempFolder::make(platform::system_temp_folder(), ".tmp"); }

// Whether Git can run the credential manager: `git credential-manager --version` succeeds.
asio::awaitable<Result<bool>> credential_manager_present(host::Runtime& runtime) {
    auto scratch = scratch_folder();
    if (!scratch) co_return std::unexpected(std::move(scratch.error()));
    auto git = git_command(scratch->path());
    if (!git) co_return std::unexpected(std::move(git.error()));
    git->add({"credential-manager", "--version"});
    auto ran = co_await run_git_status(runtime, std::move(*git), kProbeTime);
    co_return ran;
}

asio::awaitable<Result<JsonText>> git_overview(CommandContext& context, host::Invocation& call) {
    auto project = Args(call).get<std::string>("project");
    if (!project) co_return std::unexpected(project.error());
    auto root = projects::expect_open_project(context.local, *project);
    if (!root) co_return std::unexpected(root.error());
    auto top = co_await git_show_prefix(context.runtime, *root);
    if (!top) co_return std::unexpected(std::move(top.error()));
    if (!*top) co_return commands::json_text(GitOverview{});

    auto git = git_command(*root);
    if (!git) co_return std::unexpected(std::move(git.error()));
    git->add({"config", "--local", "--no-includes", "--null", "--get-regexp", "^remote\\..*\\.url$"});
    auto listing = co_await run_git_listing(context.runtime, std::move(*git));
    if (!listing) co_return std::unexpected(std::move(listing.error()));
    // No key matching is a failure status of Git: no remotes.
    RemoteListing remotes = read_remote_listing(listing->failed() ? std::string_view() : listing->output);

    auto manager = co_await credential_manager_present(context.runtime);
    if (!manager) co_return std::unexpected(std::move(manager.error()));
    co_return commands::json_text(GitOverview{.found = true,
                                              .remotes = std::move(remotes.remotes),
                                              .has_origin = remotes.has_origin,
                                              .credential_manager = *manager});
}

// The operation is held from before the project is compared until Git has answered.
asio::awaitable<Result<JsonText>> git_add_origin(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto project = args.get<std::string>("project");
    if (!project) co_return std::unexpected(project.error());
    auto text = args.get<std::string>("address");
    if (!text) co_return std::unexpected(text.error());
    auto operation = projects::begin_project_operation(context.local, projects::GitOperation{});
    if (!operation) co_return std::unexpected(operation.error());
    auto root = projects::expect_open_project(context.local, *project);
    if (!root) co_return std::unexpected(root.error());
    auto address = check_git_address(*text);
    if (!address) co_return std::unexpected(address.error());
    auto top = co_await git_show_prefix(context.runtime, *root);
    if (!top) co_return std::unexpected(std::move(top.error()));
    if (!*top) co_return fail(std::string(kOpenRepositoryRoot));

    auto git = git_command(*root);
    if (!git) co_return std::unexpected(std::move(git.error()));
    git->add({"remote", "add", "--", "origin", address->address});
    auto added = co_await run_git_status(context.runtime, std::move(*git), kAddOriginTime);
    if (!added) co_return std::unexpected(std::move(added.error()));
    if (!*added) co_return fail(std::string(kOriginNotAdded));
    co_return commands::json_null();
}

// Reads nothing of the project and takes no lock: Git runs in a scratch folder under the
// locked-down configuration of the plan.
asio::awaitable<Result<JsonText>> git_check(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto text = args.get<std::string>("address");
    if (!text) co_return std::unexpected(text.error());
    auto sign_in = args.get<bool>("signIn");
    if (!sign_in) co_return std::unexpected(sign_in.error());
    auto address = check_git_address(*text);
    if (!address) co_return std::unexpected(address.error());
    auto scratch = scratch_folder();
    if (!scratch) co_return std::unexpected(std::move(scratch.error()));
    auto git = git_command(scratch->path());
    if (!git) co_return std::unexpected(std::move(git.error()));
    auto plan = plan_git_check(*address, *sign_in, find_ssh_exe);
    if (!plan) co_return std::unexpected(std::move(plan.error()));

    for (const auto& [name, value] : plan->env) git->command.env.set(name, value);
    git->add(plan->args);
    auto confirmed = co_await run_git_status(context.runtime, std::move(*git), plan->limit);
    if (!confirmed) co_return std::unexpected(std::move(confirmed.error()));
    if (!*confirmed) co_return fail(std::string(kAccessNotConfirmed));
    co_return commands::json_null();
}

// The open project's uncommitted changes against HEAD and its new files; no operation slot,
// so it also runs beside an agent or an install.
asio::awaitable<Result<JsonText>> git_review(CommandContext& context, host::Invocation& call) {
    auto project = Args(call).get<std::string>("project");
    if (!project) co_return std::unexpected(project.error());
    auto root = projects::expect_open_project(context.local, *project);
    if (!root) co_return std::unexpected(root.error());
    auto review = co_await git_diff_review(context.runtime, *root, std::nullopt);
    if (!review) co_return std::unexpected(std::move(review.error()));
    co_return commands::json_text(*review);
}

}  // namespace

commands::CommandRows git_commands() {
    return {
        {"git_add_origin", CommandKind::async, {"project", "address"}, commands::AsyncBody(git_add_origin)},
        {"git_check", CommandKind::async, {"address", "signIn"}, commands::AsyncBody(git_check)},
        {"git_overview", CommandKind::async, {"project"}, commands::AsyncBody(git_overview)},
        {"git_review", CommandKind::async, {"project"}, commands::AsyncBody(git_review)},
    };
}

}  // namespace orvane::desktop::repo_tools
