// Reading the text of one resource that the session's catalogue listed. The text items of
// the reply are joined, refused when they or the resource's name may hold a credential, and
// cut to 8000 characters.
#pragma once
#include "core/result.hpp"
#include "mcp/records.hpp"
#include "mcp/session.hpp"

#include <string>
#include <string_view>

namespace orvane::mcp {

inline constexpr std::size_t kMaxTextChars = 8000;

inline constexpr std::string_view kUnlistedResource = "Выберите ресурс из полученного списка";
inline constexpr std::string_view kNoContents = "MCP-сервер не вернул содержимое ресурса";
inline constexpr std::string_view kNoResourceText = "В ресурсе нет текста";
inline constexpr std::string_view kNoReplyText = "В ответе MCP нет текста";

// Sends "resources/read" for a listed uri; the session stays open whatever happens.
Result<McpText> read_mcp_resource(McpSession& session, std::string_view uri);

// The last step of every text that comes back from an MCP server: refused when it is blank
// (with `blank_error`) or when it or `name` may hold a secret, then cut to kMaxTextChars
// characters.
Result<McpText> mcp_result_text(std::string name, std::string_view text, std::string_view blank_error = kNoReplyText);

}  // namespace orvane::mcp
