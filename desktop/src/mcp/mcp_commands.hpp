// The MCP panel's commands: mcp_connect, mcp_read, mcp_call and mcp_disconnect, all on the
// connection slot of `Local`. The slot's lock is held for each whole operation, network calls
// included, so MCP work runs one operation at a time; only the user's confirmation of a tool
// call is waited for without it.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::mcp {

commands::CommandRows mcp_commands();

}  // namespace orvane::desktop::mcp
