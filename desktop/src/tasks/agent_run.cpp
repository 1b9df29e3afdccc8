// The order of start_agent is the order of its refusals: nothing is registered before the
// slot, the project copy, the key, the job's check command and the progress file's place are
// settled; after registration every ending finishes the task, except a draft store left
// broken, which leaves the task running until the next run replaces it.
#include "desktop/src/tasks/agent_run.hpp"

#include "agent/agent.hpp"
#include "api/api_key.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/projects/review_drafts.hpp"
#include "desktop/src/repo_tools/git_runner.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/tasks/task_progress.hpp"
#include "desktop/src/tasks/task_registry.hpp"

namespace orvane::desktop::tasks {

using commands::Args;
using commands::CommandContext;
using commands::JsonText;

namespace {

struct StartRequest {
    agent::Job job;
    api::Role role = api::Role::coder;
    std::optional<std::string> model;
    host::ChannelPtr events;
};

// The arguments in the order of the table's row, so the first faulty one is reported.
Result<StartRequest> read_start(const host::Invocation& call) {
    const Args args(call);
    auto job = args.get<agent::Job>("job");
    if (!job)
        return std::unexpected(std::move(job.error()));
    auto role = args.get<api::Role>("role");
    if (!role)
        return std::unexpected(std::move(role.error()));
    auto model = args.get<std::optional<std::string>>("model");
    if (!model)
        return std::unexpected(std::move(model.error()));
    auto events = args.channel("events");
    if (!events)
        return std::unexpected(std::move(events.error()));
    return StartRequest{std::move(*job), *role, std::move(*model), std::move(*events)};
}

// A second handle on the open project carrying a new, empty draft store; the project lock is
// held only for the copy.
Result<workspace::ProjectRoot> copy_open_project(shell::Local& local) {
    auto held = local.project.lock();
    if (!held)
        return std::unexpected(std::move(held.error()));
    if (!**held)
        return fail(std::string(shell::kNoProject));
    return projects::attach_draft_store((**held)->folder);
}

// The commit the task starts from, so the page can later show what changed since. None
// outside a repository, or when Git cannot tell.
std::optional<std::string> start_commit(const std::string& root) {
    auto commit = repo_tools::git_head_commit(root);
    return commit ? std::move(*commit) : std::nullopt;
}

// The base is asked for before the registry is locked: a slow Git must not hold up the task
// commands of every project.
Result<void> register_run(shell::Local& local, const std::filesystem::path& progress, const std::string& root,
                          agent::Mode mode) {
    auto base = start_commit(root);
    auto tasks = local.tasks.lock();
    if (!tasks)
        return std::unexpected(std::move(tasks.error()));
    return register_task(**tasks, progress, root, mode, std::move(base),
                         [] { return std::chrono::system_clock::now(); });
}

Result<void> finish_run(shell::Local& local, const std::filesystem::path& progress, const std::string& root,
                        const agent::AgentResult* result, workspace::DraftMap drafts) {
    auto tasks = local.tasks.lock();
    if (!tasks)
        return std::unexpected(std::move(tasks.error()));
    return finish_task(**tasks, progress, root, result, std::move(drafts));
}

}  // namespace

void emit_agent_event(host::Channel& events, std::atomic<bool>& cancel, const agent::AgentEvent& event) {
    if (!events.send_json_text(core::json::compact(event)))
        cancel.store(true);
}

Result<JsonText> start_agent(CommandContext& context, host::Invocation& call) {
    auto request = read_start(call);
    if (!request)
        return std::unexpected(std::move(request.error()));
    shell::Local& local = context.local;
    const projects::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    auto operation = projects::begin_project_operation(local, projects::AgentOperation{cancel});
    if (!operation)
        return std::unexpected(std::move(operation.error()));
    const auto project = copy_open_project(local);
    if (!project)
        return std::unexpected(std::move(project.error()));
    const api::ApiAgent client = api::build_api_agent();
    const auto key = api::load_api_key();
    if (!key)
        return std::unexpected(std::move(key.error()));
    if (request->job.mode == agent::Mode::workspace_write && request->job.verification)
        return fail(std::string(kCheckAfterDrafts));
    const auto progress = task_metadata_path();
    if (!progress)
        return std::unexpected(std::move(progress.error()));
    if (auto registered = register_run(local, *progress, project->path, request->job.mode); !registered)
        return std::unexpected(std::move(registered.error()));

    const agent::AgentApi api{client, key->view(), {.profile = std::nullopt, .model = request->model,
                                                    .role = request->role}};
    const agent::ProgressSink sink = [&events = *request->events, &cancel = *cancel](const agent::AgentEvent& event) {
        emit_agent_event(events, cancel, event);
    };
    auto result = agent::run_agent(*project, request->job, *cancel, api, sink);
    auto drafts = projects::take_drafts(*project);
    if (!drafts)
        return std::unexpected(std::move(drafts.error()));
    if (auto finished = finish_run(local, *progress, project->path, result ? &*result : nullptr, std::move(*drafts));
        !finished)
        return std::unexpected(std::move(finished.error()));
    if (!result)
        return std::unexpected(std::move(result.error()));
    return commands::json_text(*result);
}

}  // namespace orvane::desktop::tasks
