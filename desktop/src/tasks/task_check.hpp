// A task as a whole: `task_test` runs the user's check command once every draft is closed
// and records whether it passed.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::tasks {

inline constexpr std::string_view kCloseDraftsFirst = "Сначала примите или отклоните черновики задачи";

Result<commands::JsonText> task_test(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::tasks
