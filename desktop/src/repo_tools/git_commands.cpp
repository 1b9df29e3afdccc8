/*
 * Answers the Git panel's requests as coroutines that turn parsed arguments into Git runs and
 * Git's results into JSON or an error. A handler first settles what it may work on, the open
 * project's root or a checked address. It then builds a command with `git_command`, adds arguments
 * and hands it to a runner call. A runner error is passed on as it is, while a failing exit status
 * gets a meaning from the handler: no remotes, no manager, origin not added, access not confirmed.
 * `git_commands` binds the handlers to their command names.
 */
#include "desktop/src/repo_tools/git_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/repo_tools/git_address.hpp"
#include "desktop/src/repo_tools/git_check_plan.hpp"
#include "desktop/src/repo_tools/git_remotes.hpp"
#include "desktop/src/repo_tools/git_review.hpp"
#include "desktop/src/repo_tools/git_runner.hpp"
#include "platform/temp_folder.hpp"

namespace orvane::desktop::repo_tools {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

// `git_review` answers the same situation with its own wording, and the tests compare both texts
// exactly.
constexpr std::string_view kOpenRepositoryRoot = "Откройте корневую папку репозитория Git";
// Names two causes because `run_git_status` yields only success or failure, which doesn't tell
// them apart.
constexpr std::string_view kOriginNotAdded =
    "Git не добавил origin. Проверьте, есть ли уже origin и доступна ли папка для записи";
constexpr std::chrono::milliseconds kProbeTime{5'000};
constexpr std::chrono::milliseconds kAddOriginTime{5'000};

struct AddOriginArgs {
    std::string project;
    std::string address;
};

constexpr auto json_shape(core::json::Of<AddOriginArgs>) {
    using core::json::field;
    return commands::args_record<AddOriginArgs>("struct AddOriginArgs", field("project", &AddOriginArgs::project),
                                                field("address", &AddOriginArgs::address));
}

// Carries no project: the check depends on the address alone.
struct CheckArgs {
    std::string address;
    bool sign_in = false;
};

constexpr auto json_shape(core::json::Of<CheckArgs>) {
    using core::json::field;
    // The key is "signIn" although the member is `sign_in`. It is required: a request without it
    // is refused, so the member's default doesn't stand in for a missing key.
    return commands::args_record<CheckArgs>("struct CheckArgs", field("address", &CheckArgs::address),
                                            field("signIn", &CheckArgs::sign_in));
}

// Git runs that need no repository run in a private empty folder of their own, so nothing
// of the project or of the folder the program was started in is read.
Result<platform::TempFolder> scratch_folder() {
    return platform::TempFolder::make(platform::system_temp_folder(), ".tmp");
}

// Whether Git can run the credential manager: `git credential-manager --version` succeeds.
asio::awaitable<Result<bool>> credential_manager_present(host::Runtime& runtime, shell::ChildRegistry& children) {
    // Stays a local of the coroutine, so the folder outlives the Git process that runs in it.
    auto scratch = scratch_folder();
    if (!scratch)
        co_return error_of(scratch);
    auto git = git_command(scratch->path());
    if (!git)
        co_return error_of(git);
    git->add({"credential-manager", "--version"});
    // A failing exit status comes back as false, an ordinary answer; only a run that couldn't be
    // carried out is an error.
    auto ran = co_await run_git_status(runtime, children, std::move(*git), kProbeTime);
    co_return ran;
}

// Asks in order: is the project the top of a work tree, which remotes does it name, can Git run
// the manager. Any error ends the whole overview, so a reply is never half filled.
asio::awaitable<Result<JsonText>> git_overview(CommandContext& context, host::Invocation&, projects::ProjectArgs args) {
    auto root = projects::expect_open_project(context.local, args.project);
    if (!root)
        co_return error_of(root);
    auto top = co_await git_show_prefix(context.runtime, context.children, *root);
    if (!top)
        co_return error_of(top);
    // Not being at a repository's top is an answer, not an error: the default record says `found`
    // is false, and the manager isn't probed.
    if (!*top)
        co_return commands::json_text(GitOverview{});

    auto git = git_command(*root);
    if (!git)
        co_return error_of(git);
    // `--local` with `--no-includes` limits the listing to the repository's own config file, so a
    // remote set in the user's global settings or an included file doesn't appear. `--null` lets
    // values hold line feeds without breaking the records apart.
    git->add({"config", "--local", "--no-includes", "--null", "--get-regexp", "^remote\\..*\\.url$"});
    auto listing = co_await run_git_listing(context.runtime, context.children, std::move(*git));
    if (!listing)
        co_return error_of(listing);
    // No key matching is a failure status of Git: no remotes.
    RemoteListing remotes = read_remote_listing(listing->failed() ? std::string_view() : listing->output);

    auto manager = co_await credential_manager_present(context.runtime, context.children);
    if (!manager)
        co_return error_of(manager);
    co_return commands::json_text(GitOverview{.found = true,
                                              .remotes = std::move(remotes.remotes),
                                              .has_origin = remotes.has_origin,
                                              .credential_manager = *manager});
}

// The operation is held from before the project is compared until Git has answered.
asio::awaitable<Result<JsonText>> git_add_origin(CommandContext& context, host::Invocation&, AddOriginArgs args) {
    // Taken before the address is checked, so a busy project answers with the busy message even
    // when the address is bad too. `work` lives in the coroutine frame across each wait and is let
    // go on every return.
    auto work = projects::begin_project_work(context.local, projects::GitOperation{}, args.project);
    if (!work)
        co_return error_of(work);
    const std::string& root = work->root;
    auto address = check_git_address(args.address);
    if (!address)
        co_return error_of(address);
    auto top = co_await git_show_prefix(context.runtime, context.children, root);
    if (!top)
        co_return error_of(top);
    if (!*top)
        co_return fail(std::string(kOpenRepositoryRoot));

    auto git = git_command(root);
    if (!git)
        co_return error_of(git);
    // `--` ends the options, so the address can't be read as one. What gets stored is the checked
    // form, not the text the user typed.
    git->add({"remote", "add", "--", "origin", address->address});
    auto added = co_await run_git_status(context.runtime, context.children, std::move(*git), kAddOriginTime);
    if (!added)
        co_return error_of(added);
    if (!*added)
        co_return fail(std::string(kOriginNotAdded));
    co_return commands::json_null();
}

// Reads nothing of the project and takes no lock: Git runs in a scratch folder under the
// locked-down configuration of the plan.
asio::awaitable<Result<JsonText>> git_check(CommandContext& context, host::Invocation&, CheckArgs args) {
    // Comes first, so a refused address costs neither a folder nor a Git run.
    auto address = check_git_address(args.address);
    if (!address)
        co_return error_of(address);
    auto scratch = scratch_folder();
    if (!scratch)
        co_return error_of(scratch);
    auto git = git_command(scratch->path());
    if (!git)
        co_return error_of(git);
    // The ssh lookup is passed as a function for the plan to use; an HTTPS address gets through
    // with no ssh installed.
    auto plan = plan_git_check(*address, args.sign_in, find_ssh_exe);
    if (!plan)
        co_return error_of(plan);

    // Applied to the environment `git_command` prepared, so this has to follow it and precede the
    // run, which takes the command away.
    for (const auto& [name, value] : plan->env)
        git->command.env.set(name, value);
    git->add(plan->args);
    auto confirmed = co_await run_git_status(context.runtime, context.children, std::move(*git), plan->limit);
    if (!confirmed)
        co_return error_of(confirmed);
    if (!*confirmed)
        co_return fail(std::string(kAccessNotConfirmed));
    co_return commands::json_null();
}

// The open project's uncommitted changes against HEAD and its new files; no operation slot,
// so it also runs beside an agent or an install.
asio::awaitable<Result<JsonText>> git_review(CommandContext& context, host::Invocation&, projects::ProjectArgs args) {
    auto root = projects::expect_open_project(context.local, args.project);
    if (!root)
        co_return error_of(root);
    // No base commit is given, which makes the diff compare with HEAD.
    auto review = co_await git_diff_review(context.runtime, context.children, *root, std::nullopt);
    if (!review)
        co_return error_of(review);
    co_return commands::json_text(*review);
}

}  // namespace

commands::CommandRows git_commands() {
    return {
        commands::row("git_add_origin", CommandKind::async, git_add_origin),
        commands::row("git_check", CommandKind::async, git_check),
        commands::row("git_overview", CommandKind::async, git_overview),
        commands::row("git_review", CommandKind::async, git_review),
    };
}

}  // namespace orvane::desktop::repo_tools
