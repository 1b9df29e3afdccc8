// The order of start_agent is the order of its refusals: nothing is registered before the
// slot, the project copy, the key, the job's check command and the progress file's place are
// settled; after registration every ending finishes the task, except a draft store left
// broken, which leaves the task running until the next run replaces it.
#include "desktop/src/tasks/agent_run.hpp"

#include "agent/agent.hpp"
#include "api/api_key.hpp"
#include "desktop/src/projects/review_drafts.hpp"
#include "desktop/src/repo_tools/git_runner.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/tasks/task_progress.hpp"
#include "desktop/src/tasks/task_registry.hpp"

namespace orvane::desktop::tasks {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

namespace {

// A second handle on the open project carrying a new, empty draft store; the project lock is
// held only for the copy.
Result<workspace::ProjectRoot> copy_open_project(shell::Local& local) {
    auto held = local.project.lock();
    if (!held)
        return error_of(held);
    if (!**held)
        return fail(std::string(shell::kNoProject));
    return projects::attach_draft_store((**held)->folder);
}

// The commit the task starts from, so the page can later show what changed since. None
// outside a repository, or when Git cannot tell.
std::optional<std::string> start_commit(shell::ChildRegistry& children, const std::string& root) {
    auto commit = repo_tools::git_head_commit(children, root);
    return commit ? std::move(*commit) : std::nullopt;
}

// The base is asked for before the registry is locked: a slow Git must not hold up the task
// commands of every project.
Result<void> register_run(shell::Local& local, shell::ChildRegistry& children, const std::filesystem::path& progress,
                          const std::string& root, agent::Mode mode) {
    auto base = start_commit(children, root);
    auto tasks = local.tasks.lock();
    if (!tasks)
        return error_of(tasks);
    return register_task(**tasks, progress, root, mode, std::move(base),
                         [] { return std::chrono::system_clock::now(); });
}

Result<void> finish_run(shell::Local& local, const std::filesystem::path& progress, const std::string& root,
                        const agent::AgentResult* result, workspace::DraftMap drafts) {
    auto tasks = local.tasks.lock();
    if (!tasks)
        return error_of(tasks);
    return finish_task(**tasks, progress, root, result, std::move(drafts));
}

}  // namespace

void emit_agent_event(host::Channel& events, std::atomic<bool>& cancel, const agent::AgentEvent& event) {
    if (!events.send_json_text(core::json::compact(event)))
        cancel.store(true);
}

Result<JsonText> start_agent(CommandContext& context, host::Invocation&, StartArgs request) {
    shell::Local& local = context.local;
    const projects::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    auto operation = projects::begin_project_operation(local, projects::AgentOperation{cancel});
    if (!operation)
        return error_of(operation);
    const auto project = copy_open_project(local);
    if (!project)
        return error_of(project);
    const api::ApiAgent client = api::build_api_agent();
    const auto key = api::load_api_key();
    if (!key)
        return error_of(key);
    if (request.job.mode == agent::Mode::workspace_write && request.job.verification)
        return fail(std::string(kCheckAfterDrafts));
    const auto progress = task_metadata_path();
    if (!progress)
        return error_of(progress);
    if (auto registered = register_run(local, context.children, *progress, project->path, request.job.mode);
        !registered)
        return error_of(registered);

    const agent::AgentApi api{
        client, key->view(), {.profile = std::nullopt, .model = request.model, .role = request.role}};
    const agent::ProgressSink sink = [&events = *request.events, &cancel = *cancel](const agent::AgentEvent& event) {
        emit_agent_event(events, cancel, event);
    };
    auto result = agent::run_agent(*project, request.job, *cancel, api, sink);
    auto drafts = projects::take_drafts(*project);
    if (!drafts)
        return error_of(drafts);
    if (auto finished = finish_run(local, *progress, project->path, result ? &*result : nullptr, std::move(*drafts));
        !finished)
        return error_of(finished);
    if (!result)
        return error_of(result);
    return commands::json_text(*result);
}

}  // namespace orvane::desktop::tasks
