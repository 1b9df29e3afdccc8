// The open MCP connection of `Local::mcp`: the number the page addresses it by, and its session.
#pragma once
#include "mcp/session.hpp"

#include <cstdint>

namespace orvane::desktop::mcp {

struct McpConnection {
    std::uint64_t number = 0;  // the first connection of a process is 1; never reused
    orvane::mcp::McpSession session;
};

}  // namespace orvane::desktop::mcp
