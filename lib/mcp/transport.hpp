// One JSON-RPC request to an MCP server: a POST of a compact JSON body with the MCP headers
// in a fixed order, and the reply read as JSON or as an event stream depending on its
// content type. Under protocol "2026-07-28" the request also names its method (and, when
// given, its target) in headers and carries the client's `_meta`.
#pragma once
#include "core/product.hpp"
#include "core/result.hpp"
#include "core/secret.hpp"
#include "mcp/reply.hpp"
#include "mcp/session.hpp"
#include "net/http_client.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::mcp {

inline constexpr std::string_view kUnreachable = "Не удалось связаться с MCP-сервером";
inline constexpr std::string_view kClientName = "Orvane";
inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";

// An HTTP request to the session's address that owns the header values it points at (the
// Authorization value in a secret buffer). Built in place and never moved.
struct McpHttpRequest {
    explicit McpHttpRequest(const McpSession& session, std::string_view method);
    McpHttpRequest(const McpHttpRequest&) = delete;
    McpHttpRequest& operator=(const McpHttpRequest&) = delete;

    void add_header(std::string_view name, std::string_view value) { http.headers.push_back({name, value}); }
    // Sets the body, a JSON text, with its content type.
    void set_json_body(std::string text);

    net::HttpRequest http;
    core::SecretBuffer authorization;
    std::string name_header;
    std::string body;
};

// Adds Accept, MCP-Protocol-Version, Authorization (with a token) and Mcp-Session-Id (with
// a session id), in that order.
McpHttpRequest& mcp_headers(McpHttpRequest& request, const McpSession& session);

// The Mcp-Name header value: the name itself when it is plain visible ASCII without white
// space at its ends, otherwise "=?base64?" + Base64 of its bytes + "?=" (also when it
// already looks encoded, so an encoded value always means an encoded name).
std::string mcp_header_name(std::string_view name);

// Sends `method` with `params` (an object) under a new id and reads the reply. It neither
// judges the status nor keeps the reply's session id: callers do (`mcp_error_from_response`).
Result<McpReply> mcp_request(McpSession& session, std::string_view method, Json params,
                             std::optional<std::string_view> name = std::nullopt);

}  // namespace orvane::mcp
