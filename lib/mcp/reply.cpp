/*
 * Turns the raw body of an MCP reply into the one JSON-RPC message that answers a request, then
 * into its result or a user-facing error. A stream is cut into lines, `data` lines gather in
 * `event_`, and a blank line or the end of the body closes the event and tests it; a plain body is
 * collected whole and parsed once at its end. Both paths share the strict parser and the id check,
 * and bytes are fed in order before `finish` is called.
 */
#include "mcp/reply.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"

#include <algorithm>

namespace orvane::mcp {
namespace {

// Bytes from 0x80 up fail whether `char` is signed (they are negative) or unsigned (they exceed
// 0x7E).
bool visible_ascii(char c) { return c >= 0x21 && c <= 0x7E; }

bool is_2xx(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

std::optional<core::SecretBuffer> accepted_session_id(std::optional<std::string_view> header) {
    if (!header || header->empty() || header->size() > 256)
        return std::nullopt;
    if (!std::ranges::all_of(*header, visible_ascii))
        return std::nullopt;
    return core::SecretBuffer(*header);
}

bool has_request_id(const Json& message, std::uint64_t id) {
    if (!message.is_object())
        return false;
    auto jsonrpc = message.find("jsonrpc");
    if (jsonrpc == message.end() || !jsonrpc->is_string() || *jsonrpc != "2.0")
        return false;
    auto found = message.find("id");
    if (found == message.end())
        return false;
    // The unsigned case comes first because `is_number_integer` is also true for unsigned values,
    // and reading an id above the int64 maximum as signed would change it. A float such as 7.0
    // matches neither branch.
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>() == id;
    if (found->is_number_integer()) {
        auto value = found->get<std::int64_t>();
        return value >= 0 && static_cast<std::uint64_t>(value) == id;
    }
    return false;
}

std::optional<Json> parse_json_document(std::string_view text) {
    auto value = core::json::parse(text);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

// ---- event stream --------------------------------------------------------------------------

// The reply limit counts every byte before the answer, counted before anything is kept.
EventStreamReader::EventStreamReader(std::uint64_t request_id)
    : request_id_(request_id),
      lines_({.max_total = kMaxReplyBytes}, [](std::string_view) { return Error{std::string(kStreamTooLarge)}; }) {}

Result<std::optional<Json>> EventStreamReader::feed(std::string_view chunk) {
    return lines_.read_until<Json>(chunk, [this](std::string_view line) { return take_line(line); });
}

Result<std::optional<Json>> EventStreamReader::finish() {
    auto answer = lines_.read_until<Json>(std::nullopt, [this](std::string_view line) { return take_line(line); });
    // An error or an answer found in the last line ends the matter; otherwise the event still open
    // is closed as if a blank line had followed.
    if (!answer || *answer)
        return answer;
    return end_event();
}

Result<std::optional<Json>> EventStreamReader::take_line(std::string_view line) {
    // Checked before the line is split, so bad bytes in a comment or an unused field also end the
    // read with an error.
    if (auto valid = core::check_utf8(line); !valid)
        return std::unexpected(valid.error());
    const net::EventField field = net::split_event_field(line);
    if (field.blank)
        return end_event();
    if (field.name == "data") {
        if (!event_.empty())
            event_ += '\n';
        event_.append(field.value());
    }
    return std::nullopt;
}

std::optional<Json> EventStreamReader::end_event() {
    // Emptied before any of the returns below, so a rejected event leaves nothing behind for the
    // next one.
    std::string data = std::move(event_);
    event_.clear();
    if (data.empty())
        return std::nullopt;
    auto message = parse_json_document(data);
    if (!message || !has_request_id(*message, request_id_))
        return std::nullopt;
    // A request from the server may carry the same id number, but it has `method` and neither of
    // these keys, so it is passed over.
    if (!message->contains("result") && !message->contains("error"))
        return std::nullopt;
    return message;
}

// ---- JSON body -----------------------------------------------------------------------------

Result<void> JsonBodyReader::feed(std::string_view chunk) {
    // `body_` never grows past the limit, so the subtraction cannot wrap; comparing this way also
    // avoids a sum that could overflow.
    if (chunk.size() > kMaxReplyBytes - body_.size())
        return fail(std::string(kReplyTooLarge));
    body_.append(chunk);
    return {};
}

std::optional<Json> JsonBodyReader::finish(std::uint16_t status) {
    auto document = parse_json_document(body_);
    if (!document || !document->is_object())
        return std::nullopt;
    auto jsonrpc = document->find("jsonrpc");
    if (jsonrpc == document->end() || !jsonrpc->is_string() || *jsonrpc != "2.0")
        return std::nullopt;
    if (has_request_id(*document, request_id_))
        return document;
    // With a 2xx status the id must match. Otherwise a null or missing id is accepted too, but a
    // different one is not: id 4 for request 3 gives nothing even with 400.
    if (is_2xx(status))
        return std::nullopt;
    auto id = document->find("id");
    if (id == document->end() || id->is_null())
        return document;
    return std::nullopt;
}

// ---- turning a reply into its result -----------------------------------------------------------

Result<Json> mcp_error_from_response(McpReply reply) {
    McpReply consumed = std::move(reply);  // its session id is wiped when this goes
    if (consumed.status == 401 || consumed.status == 403)
        return fail(std::string(kAccessDenied));
    if (is_2xx(consumed.status) && consumed.message && consumed.message->is_object()) {
        auto result = consumed.message->find("result");
        // Presence is what counts, so `"result":null` is a success that returns null. An `error`
        // object ends in the HTTP text below, without the server's own message.
        if (result != consumed.message->end())
            return std::move(*result);
    }
    return fail("MCP-сервер не выполнил запрос (HTTP " + std::to_string(consumed.status) + ")");
}

}  // namespace orvane::mcp
