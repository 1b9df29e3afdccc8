// Which MCP server addresses and bearer tokens the client accepts. An address is HTTPS, or
// plain HTTP to exactly localhost, 127.0.0.1 or [::1]; it never carries a user name,
// password, query or fragment, so nothing secret or surprising hides in it.
#pragma once
#include "core/result.hpp"
#include "core/secret.hpp"
#include "mcp/uri.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::mcp {

inline constexpr std::string_view kAddressError = "Укажите адрес HTTPS или локальный HTTP без пароля и параметров";
inline constexpr std::string_view kTokenError = "Проверьте токен MCP";

inline constexpr std::size_t kMaxAddressBytes = 2048;
inline constexpr std::size_t kMaxTokenBytes = 4096;

struct McpAddress {
    std::string text;  // the trimmed address, exactly what every request is sent to
    UriParts parts;
    bool local = false;  // the host is exactly localhost, 127.0.0.1 or [::1]
};

Result<McpAddress> check_mcp_address(std::string_view text);

// The token to send, or none for an absent or empty one. Consumes it: a refused or empty
// token is wiped on the way out like every other.
Result<std::optional<core::SecretBuffer>> check_mcp_token(std::optional<core::SecretBuffer> token);

}  // namespace orvane::mcp
