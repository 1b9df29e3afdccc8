// Reading the reply to one MCP request: the server answers either with one JSON document or
// with a server-sent event stream, and the JSON-RPC message that answers the request is
// picked out of it. Both readers take the body in chunks of any size and count its bytes as
// they arrive, so a hostile server cannot make the client hold more than the reply limit,
// not even with one endless line.
#pragma once
#include "core/result.hpp"
#include "core/secret.hpp"
#include "net/event_lines.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::mcp {

using Json = nlohmann::json;

// A JSON reply body, and the lines of an event stream read before the answer, at most.
inline constexpr std::size_t kMaxReplyBytes = 524288;

inline constexpr std::string_view kStreamTooLarge = "Поток MCP превышает допустимый размер";
inline constexpr std::string_view kReplyTooLarge = "Ответ MCP превышает допустимый размер";
inline constexpr std::string_view kAccessDenied = "MCP-сервер отказал в доступе. Проверьте токен и разрешения";

// What one request brought back once the server answered with a status line.
struct McpReply {
    std::optional<core::SecretBuffer> session_id;  // the reply's Mcp-Session-Id, when usable
    std::optional<Json> message;                   // the JSON-RPC message answering the request
    std::uint16_t status = 0;
};

// The reply's Mcp-Session-Id value when it is 1 to 256 visible ASCII bytes without space.
std::optional<core::SecretBuffer> accepted_session_id(std::optional<std::string_view> header);

// True when `message` is an object with jsonrpc "2.0" whose id is the non-negative whole
// number `id` (a string of digits or a number with a fraction part never matches).
bool has_request_id(const Json& message, std::uint64_t id);

// Reads an event stream until the event that answers the request (matching id, with
// `result` or `error`); other events, also ones that do not parse, are passed over.
class EventStreamReader {
public:
    explicit EventStreamReader(std::uint64_t request_id);

    // The answer once its event is complete; nothing while reading goes on; an error when
    // more than kMaxReplyBytes have arrived or a line is not UTF-8.
    Result<std::optional<Json>> feed(std::string_view chunk);
    // The body ended: a last line without line feed and the event in progress still count.
    Result<std::optional<Json>> finish();

private:
    Result<std::optional<Json>> take_line(std::string_view line);
    std::optional<Json> end_event();

    std::uint64_t request_id_;
    net::EventLineSplitter lines_;
    std::string event_;
};

// Collects a JSON reply body of at most kMaxReplyBytes and picks the message out of it.
class JsonBodyReader {
public:
    explicit JsonBodyReader(std::uint64_t request_id) : request_id_(request_id) {}

    Result<void> feed(std::string_view chunk);
    // The document when it answers the request; with a status outside 2xx also an error
    // document whose id is null or missing, so unattributed refusals still reach the caller.
    std::optional<Json> finish(std::uint16_t status);

private:
    std::uint64_t request_id_;
    std::string body_;
};

// The `result` of a successful reply, or the error the user sees: access refused for 401
// and 403, otherwise "MCP-сервер не выполнил запрос (HTTP <status>)". Consumes the reply.
Result<Json> mcp_error_from_response(McpReply reply);

// Parses one complete JSON document with the strict reader (no duplicate keys, bounded
// depth, exact whole numbers); nothing when it is not valid JSON.
std::optional<Json> parse_json_document(std::string_view text);

}  // namespace orvane::mcp
