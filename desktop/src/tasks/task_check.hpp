// A task as a whole: `task_test` runs the user's check command once every draft is closed
// and records whether it passed; `task_git` shows what changed in the project since the
// commit the task started from.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::tasks {

inline constexpr std::string_view kCloseDraftsFirst = "Сначала примите или отклоните черновики задачи";
inline constexpr std::string_view kNoTaskBase = "Для этой задачи сохранённые изменения Git недоступны";

Result<commands::JsonText> task_test(commands::CommandContext& context, host::Invocation& call);

// Takes no slot, so it answers while a run or another operation goes on.
asio::awaitable<Result<commands::JsonText>> task_git(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::tasks
