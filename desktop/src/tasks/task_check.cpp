// The check holds the operation slot as a `terminal` operation from its first step to its
// answer, so nothing changes the project while it runs; `Local::tasks` is taken twice,
// briefly, and never while the command runs. On this platform the isolated runner refuses
// every command, so a check ends at the runner with its text.
#include "desktop/src/tasks/task_check.hpp"

#include "agent/job.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/repo_tools/git_review.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/tasks/task_calls.hpp"
#include "desktop/src/tasks/task_progress.hpp"
#include "desktop/src/tasks/task_registry.hpp"

namespace orvane::desktop::tasks {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

namespace {

// A check runs on a settled task: no open draft and an outcome, or a record restored after a
// restart whatever its outcome (a run the program's end interrupted has none).
Result<void> check_settled(const TaskSnapshot& task) {
    if (!task.files.empty() || (!task.status && !task.restored))
        return fail(std::string(kCloseDraftsFirst));
    return {};
}

agent::Verification outcome_of(const agent::TerminalResult& run) {
    const bool passed = run.exit_code && *run.exit_code == 0 && !run.timed_out;
    return passed ? agent::Verification::passed : agent::Verification::failed;
}

// {"task": the record after the check, "result": the command's run}
Result<JsonText> test_answer(const TaskSnapshot& task, const agent::TerminalResult& run) {
    auto written = snapshot_answer(task);
    if (!written)
        return error_of(written);
    const TerminalResult result{run.exit_code, run.timed_out, run.output, 0};
    return JsonText{R"({"task":)" + written->text + R"(,"result":)" + core::json::compact(result) + "}"};
}

// The open project's root and its task record, as task_git reads them off the runtime.
struct FoundTask {
    std::string root;
    std::optional<TaskSnapshot> task;
};

Result<FoundTask> find_open_task(shell::Local& local, std::string_view project) {
    auto place = task_place(local, project);
    if (!place)
        return error_of(place);
    auto task = find_task_record(local, place->progress, place->root);
    if (!task)
        return error_of(task);
    return FoundTask{std::move(place->root), std::move(*task)};
}

}  // namespace

Result<JsonText> task_test(CommandContext& context, host::Invocation&, TestArgs args) {
    shell::Local& local = context.local;
    auto work = projects::begin_project_work(local, projects::TerminalOperation{}, args.project);
    if (!work)
        return error_of(work);
    auto progress = task_metadata_path();
    if (!progress)
        return error_of(progress);
    auto task = find_task_record(local, *progress, work->root);
    if (!task)
        return error_of(task);
    if (!*task)
        return fail(std::string(kTaskNotFound));
    if (auto same = task_changed_error((*task)->id, args.id); !same)
        return error_of(same);
    if (auto settled = check_settled(**task); !settled)
        return error_of(settled);

    auto run = agent::run_sandboxed(args.script);
    if (!run)
        return error_of(run);
    auto tasks = local.tasks.lock();
    if (!tasks)
        return error_of(tasks);
    auto checked = record_task_test(**tasks, *progress, work->root, args.id, outcome_of(*run));
    tasks->release();
    if (!checked)
        return error_of(checked);
    return test_answer(*checked, *run);
}

asio::awaitable<Result<JsonText>> task_git(CommandContext& context, host::Invocation&, TaskArgs args) {
    // The record is copied in a short blocking job: no lock of `Local` is held across an await.
    // A named job: g++ 12 destroys a capturing temporary inside a co_await expression twice.
    auto job = [&local = context.local, project = args.project] { return find_open_task(local, project); };
    auto found = co_await context.runtime.blocking<FoundTask>(std::move(job));
    if (!found)
        co_return error_of(found);
    if (!found->task)
        co_return fail(std::string(kTaskNotFound));
    if (auto same = task_changed_error(found->task->id, args.id); !same)
        co_return error_of(same);
    if (!found->task->base)
        co_return fail(std::string(kNoTaskBase));
    auto review =
        co_await repo_tools::git_diff_review(context.runtime, context.children, found->root, found->task->base);
    if (!review)
        co_return error_of(review);
    co_return commands::json_text(*review);
}

}  // namespace orvane::desktop::tasks
