#include "desktop/src/tasks/task_calls.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/tasks/task_progress.hpp"
#include "desktop/src/tasks/task_registry.hpp"

namespace orvane::desktop::tasks {

Result<TaskArgs> read_task_args(const host::Invocation& call, Reads reads) {
    const commands::Args args(call);
    TaskArgs read;
    auto project = args.get<std::string>("project");
    if (!project)
        return std::unexpected(std::move(project.error()));
    read.project = std::move(*project);
    if (reads == Reads::project)
        return read;
    auto id = args.get<std::uint64_t>("id");
    if (!id)
        return std::unexpected(std::move(id.error()));
    read.id = *id;
    if (reads == Reads::task)
        return read;
    auto file = args.get<std::string>("file");
    if (!file)
        return std::unexpected(std::move(file.error()));
    read.file = std::move(*file);
    return read;
}

Result<TaskPlace> task_place(shell::Local& local, std::string_view project) {
    auto root = projects::expect_open_project(local, project);
    if (!root)
        return std::unexpected(std::move(root.error()));
    auto progress = task_metadata_path();
    if (!progress)
        return std::unexpected(std::move(progress.error()));
    return TaskPlace{std::move(*root), std::move(*progress)};
}

Result<std::optional<TaskSnapshot>> find_task_record(shell::Local& local,
                                                           const std::filesystem::path& progress,
                                                           std::string_view root) {
    auto tasks = local.tasks.lock();
    if (!tasks)
        return std::unexpected(std::move(tasks.error()));
    return task_snapshot_for(**tasks, progress, root);
}

Result<commands::JsonText> snapshot_answer(const TaskSnapshot& task) {
    auto text = write_task_snapshot(task);
    if (!text)
        return std::unexpected(std::move(text.error()));
    return commands::JsonText{std::move(*text)};
}

}  // namespace orvane::desktop::tasks
