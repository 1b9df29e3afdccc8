// One confirmed call of a tool of the connected MCP server: the check that builds the text
// the user confirms, and the `tools/call` request with the reading of its result into one
// bounded text. The check runs again right before the request, against the connection that
// is current then, so what goes out is exactly what the user saw.
#pragma once
#include "core/result.hpp"
#include "mcp/records.hpp"
#include "mcp/session.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::mcp {

using Json = nlohmann::json;

inline constexpr std::string_view kPickTool = "Выберите инструмент из текущего каталога MCP";
inline constexpr std::string_view kBadArguments = "Аргументы MCP должны быть JSON-объектом до 4 КиБ";
inline constexpr std::string_view kNeedsMoreInput =
    "Инструмент требует дополнительного ввода. Этот режим MCP пока недоступен";
inline constexpr std::string_view kErrorWithoutText = "Инструмент вернул ошибку без текста";
inline constexpr std::string_view kDoneWithoutText = "Вызов выполнен. Сервер не вернул текст";

inline constexpr std::size_t kMaxArgumentsBytes = 4096;  // of the indented form

struct McpCallText {
    std::string name;
    std::string text;  // at most 8000 characters
    bool truncated = false;
    bool is_error = false;
};

// "Сервер: <host[:port]>\nИнструмент: <tool>\nАргументы:\n<arguments indented>", or the
// refusal: a tool outside the catalogue, arguments that are not an object of at most
// 4 KiB indented, or arguments that may hold a secret.
Result<std::string> check_mcp_call(const orvane::mcp::McpSession& session, std::string_view tool,
                                   const Json& arguments);

// The texts of a result's `content` items whose type is "text", in order.
std::vector<std::string_view> mcp_content_text(const Json& content);

// Checks again, sends `tools/call` and reads the result.
Result<McpCallText> call_mcp_tool(orvane::mcp::McpSession& session, std::string_view tool, const Json& arguments);

}  // namespace orvane::desktop::mcp
