// The page's review of a finished task, draft by draft: the task record, one draft's
// proposal, accepting a text for one file (written only while the file is as the draft found
// it, and undoable like an edit) and rejecting a draft unwritten.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/tasks/task_calls.hpp"

namespace orvane::desktop::tasks {

inline constexpr std::string_view kDraftChanged = "Черновик изменился. Откройте его заново";
inline constexpr std::string_view kChooseChanges = "Выберите изменения для сохранения";

// The accepted text is wiped when the arguments go.
struct AcceptArgs {
    std::string project;
    std::uint64_t id = 0;
    std::string file;
    std::optional<std::string> base;
    std::string text;

    AcceptArgs() = default;
    AcceptArgs(AcceptArgs&&) = default;
    AcceptArgs& operator=(AcceptArgs&&) = default;
    ~AcceptArgs();
};

constexpr auto json_shape(core::json::Of<AcceptArgs>) {
    using core::json::field;
    return commands::args_record<AcceptArgs>("struct AcceptArgs", field("project", &AcceptArgs::project),
                                             field("id", &AcceptArgs::id), field("file", &AcceptArgs::file),
                                             field("base", &AcceptArgs::base), field("text", &AcceptArgs::text));
}

Result<commands::JsonText> task_snapshot(commands::CommandContext& context, host::Invocation& call,
                                         projects::ProjectArgs args);
Result<commands::JsonText> task_proposal(commands::CommandContext& context, host::Invocation& call, TaskFileArgs args);
Result<commands::JsonText> task_accept(commands::CommandContext& context, host::Invocation& call, AcceptArgs args);
Result<commands::JsonText> task_reject(commands::CommandContext& context, host::Invocation& call, TaskFileArgs args);

}  // namespace orvane::desktop::tasks
