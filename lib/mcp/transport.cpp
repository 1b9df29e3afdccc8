#include "mcp/transport.hpp"

#include "core/base64.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"

#include <algorithm>

namespace orvane::mcp {
namespace {

Json client_meta() {
    return Json{
        {"io.modelcontextprotocol/clientCapabilities", Json::object()},
        {"io.modelcontextprotocol/clientInfo", {{"name", kClientName}, {"version", product::kClientVersion}}},
        {"io.modelcontextprotocol/protocolVersion", kDiscoveryProtocol},
    };
}

// Which reader the body goes to, chosen by the content type once the head is in.
struct ReplyState {
    explicit ReplyState(std::uint64_t id) : stream(id), json(id) {}
    bool head_seen = false;
    bool event_stream = false;
    bool answered = false;
    McpReply reply;
    EventStreamReader stream;
    JsonBodyReader json;
};

}  // namespace

McpHttpRequest::McpHttpRequest(const McpSession& session, std::string_view method) {
    http.method = method;
    http.url = session.address.text;
}

void McpHttpRequest::set_json_body(std::string text) {
    body = std::move(text);
    http.body = body;
    add_header("Content-Type", kJsonContentType);
}

McpHttpRequest& mcp_headers(McpHttpRequest& request, const McpSession& session) {
    request.add_header("Accept", "application/json, text/event-stream");
    request.add_header("MCP-Protocol-Version", session.protocol);
    if (session.token) {
        request.authorization = core::SecretBuffer("Bearer ");
        request.authorization.append(session.token->view());
        request.add_header("Authorization", request.authorization.view());
    }
    if (session.session_id)
        request.add_header("Mcp-Session-Id", session.session_id->view());
    return request;
}

std::string mcp_header_name(std::string_view name) {
    bool plain = core::trim_white_space(name).size() == name.size() &&
                 std::ranges::all_of(name, [](char c) { return c >= 0x20 && c <= 0x7E; }) &&
                 !(name.starts_with("=?base64?") && name.ends_with("?="));
    if (plain)
        return std::string(name);
    return "=?base64?" + core::base64_encode(name) + "?=";
}

Result<McpReply> mcp_request(McpSession& session, std::string_view method, Json params,
                             std::optional<std::string_view> name) {
    const std::uint64_t id = ++session.next_id;
    McpHttpRequest request(session, "POST");
    mcp_headers(request, session);
    if (!params.is_object())
        params = Json::object();
    if (session.protocol == kDiscoveryProtocol) {
        params["_meta"] = client_meta();
        request.add_header("Mcp-Method", method);
        if (name) {
            request.name_header = mcp_header_name(*name);
            request.add_header("Mcp-Name", request.name_header);
        }
    }
    Json body{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    request.set_json_body(core::json::compact(body));

    ReplyState state(id);
    auto on_body = [&state](std::string_view chunk) -> Result<net::BodyStep> {
        if (!state.event_stream) {
            if (auto fed = state.json.feed(chunk); !fed)
                return std::unexpected(fed.error());
            return net::BodyStep::more;
        }
        auto answer = state.stream.feed(chunk);
        if (!answer)
            return std::unexpected(answer.error());
        if (!*answer)
            return net::BodyStep::more;
        state.reply.message = std::move(**answer);
        state.answered = true;
        return net::BodyStep::stop;
    };
    auto on_head = [&](const net::ResponseHead& head) -> Result<net::BodyHook> {
        state.head_seen = true;
        state.reply.status = static_cast<std::uint16_t>(head.status);
        state.reply.session_id = accepted_session_id(head.header("Mcp-Session-Id"));
        state.event_stream = net::is_event_stream_type(head.content_type());
        return net::BodyHook(on_body);
    };
    auto sent = session.client->send(request.http, on_head);
    if (!sent) {
        if (!state.head_seen)
            return fail(std::string(kUnreachable));
        return std::unexpected(sent.error());
    }
    if (!state.event_stream) {
        state.reply.message = state.json.finish(state.reply.status);
    } else if (!state.answered) {
        auto answer = state.stream.finish();
        if (!answer)
            return std::unexpected(answer.error());
        state.reply.message = std::move(*answer);
    }
    return std::move(state.reply);
}

}  // namespace orvane::mcp
