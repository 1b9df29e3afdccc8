// The synchronous commands of the open project's files and notes, and `stop_agent`.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::projects {

Result<commands::JsonText> read_file(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> apply_edit(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> undo_edit(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> create_project_notes(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> read_project_notes(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> stop_agent(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::projects
