/*
 * Gives the task commands their common first steps: task_place ties a request to the open project,
 * find_task_record looks its task up, and snapshot_answer turns the record into JSON.
 */
#include "desktop/src/tasks/task_calls.hpp"

#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/tasks/task_progress.hpp"
#include "desktop/src/tasks/task_registry.hpp"

namespace orvane::desktop::tasks {

using commands::error_of;

Result<TaskPlace> task_place(shell::Local& local, std::string_view project) {
    auto root = projects::expect_open_project(local, project);
    if (!root)
        return error_of(root);
    auto progress = task_metadata_path();
    if (!progress)
        return error_of(progress);
    return TaskPlace{std::move(*root), std::move(*progress)};
}

Result<std::optional<TaskSnapshot>> find_task_record(shell::Local& local, const std::filesystem::path& progress,
                                                     std::string_view root) {
    // Held until the return, so a lookup that falls back to the progress file also reads it under
    // the lock; the caller gets its own snapshot to use afterwards.
    auto tasks = local.tasks.lock();
    if (!tasks)
        return error_of(tasks);
    return task_snapshot_for(**tasks, progress, root);
}

Result<commands::JsonText> snapshot_answer(const TaskSnapshot& task) {
    auto text = write_task_snapshot(task);
    if (!text)
        return error_of(text);
    return commands::JsonText{std::move(*text)};
}

}  // namespace orvane::desktop::tasks
