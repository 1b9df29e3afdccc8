// The handshake and the catalogue of an MCP server. The client first asks "server/discover"
// under protocol "2026-07-28"; only when the server refuses that in one of the recognised
// ways does it fall back to "initialize" under "2025-11-25" and the "initialized"
// notification. It then reads the resource and tool lists the server declares, page by
// page, keeping at most 120 entries of each from at most 4 pages.
#pragma once
#include "core/result.hpp"
#include "mcp/records.hpp"
#include "mcp/reply.hpp"
#include "mcp/session.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane::mcp {

inline constexpr std::string_view kInitProtocol = "2025-11-25";
inline constexpr std::size_t kMaxListEntries = 120;
inline constexpr int kMaxListPages = 4;
inline constexpr std::size_t kMaxCursorBytes = 2048;
inline constexpr std::size_t kMaxResourceUriBytes = 2048;
inline constexpr std::size_t kMaxToolNameBytes = 128;

inline constexpr std::string_view kNoProtocol = "MCP не объявил версию протокола";
inline constexpr std::string_view kBadProtocol = "Версия протокола MCP не поддерживается";
inline constexpr std::string_view kNotificationUnsent = "Не удалось завершить подключение к MCP";
inline constexpr std::string_view kNotificationRefused = "MCP-сервер отклонил подтверждение подключения";
inline constexpr std::string_view kBadList = "MCP-сервер вернул некорректный список";
inline constexpr std::string_view kBadCursor = "MCP-сервер вернул некорректное продолжение списка";

// Runs once per freshly opened session; fills its protocol, session id, resources and (for
// the desktop program) tool names. On failure the session keeps what it had reached.
Result<McpCatalog> load_mcp_catalog(McpSession& session);

// Whether a refused "server/discover" reply means "try initialize instead".
bool discovery_falls_back(const McpReply& reply);

// One page of a list result: its entries, or an error when the result, the list member or
// any entry is malformed (a bad entry spoils the whole page).
Result<std::vector<Resource>> read_resource_page(const Json& result);
Result<std::vector<Tool>> read_tool_page(const Json& result, McpProgram program);

// Drops resources with an empty, over-long or control-bearing uri, and repeated uris.
std::vector<Resource> filter_resources(std::vector<Resource> resources);
// The desktop program's tool filter: names of 1 to 128 letters, digits, "_", "-" or ".",
// each kept once.
std::vector<Tool> filter_tools(std::vector<Tool> tools);

}  // namespace orvane::mcp
