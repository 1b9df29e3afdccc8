// The page's review of a finished task, draft by draft: the task record, one draft's
// proposal, accepting a text for one file (written only while the file is as the draft found
// it, and undoable like an edit) and rejecting a draft unwritten.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::tasks {

inline constexpr std::string_view kDraftChanged = "Черновик изменился. Откройте его заново";
inline constexpr std::string_view kChooseChanges = "Выберите изменения для сохранения";

Result<commands::JsonText> task_snapshot(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> task_proposal(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> task_accept(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> task_reject(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::tasks
