// What the task commands share: reading the arguments that name a task and one of its files,
// looking a project's task up under `Local::tasks`, and writing a task record as an answer.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/tasks/task_snapshot.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::desktop::tasks {

// The arguments that name a task of the open project, and one of its files.
struct TaskArgs {
    std::string project;
    std::uint64_t id = 0;
};

constexpr auto json_shape(core::json::Of<TaskArgs>) {
    using core::json::field;
    return commands::args_record<TaskArgs>("struct TaskArgs", field("project", &TaskArgs::project),
                                           field("id", &TaskArgs::id));
}

struct TaskFileArgs {
    std::string project;
    std::uint64_t id = 0;
    std::string file;
};

constexpr auto json_shape(core::json::Of<TaskFileArgs>) {
    using core::json::field;
    return commands::args_record<TaskFileArgs>("struct TaskFileArgs", field("project", &TaskFileArgs::project),
                                               field("id", &TaskFileArgs::id), field("file", &TaskFileArgs::file));
}

// The first checks of every task command: the open project is the one the page names, and
// the progress file has a place.
struct TaskPlace {
    std::string root;
    std::filesystem::path progress;
};
Result<TaskPlace> task_place(shell::Local& local, std::string_view project);

// The project's task record (live or restored) under the registry's lock, none without one.
Result<std::optional<TaskSnapshot>> find_task_record(shell::Local& local, const std::filesystem::path& progress,
                                                     std::string_view root);

Result<commands::JsonText> snapshot_answer(const TaskSnapshot& task);

}  // namespace orvane::desktop::tasks
