// The commands that open, create, remember and close project folders.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::projects {

Result<commands::JsonText> open_workspace(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> create_workspace(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> open_recent_workspace(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> recent_workspaces(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> forget_workspace(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> open_project_html(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> close_workspace(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::projects
