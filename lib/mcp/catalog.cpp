#include "mcp/catalog.hpp"

#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"
#include "mcp/transport.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace orvane::mcp {
namespace {

constexpr std::string_view kAcceptedProtocols[] = {"2025-03-26", "2025-06-18", "2025-11-25"};

// The `error.code` of a JSON-RPC message when it is a whole number within 64-bit signed range.
std::optional<std::int64_t> error_code(const Json& message) {
    if (!message.is_object())
        return std::nullopt;
    auto error = message.find("error");
    if (error == message.end() || !error->is_object())
        return std::nullopt;
    auto code = error->find("code");
    if (code == error->end())
        return std::nullopt;
    if (code->is_number_unsigned()) {
        auto value = code->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(value);
    }
    if (code->is_number_integer())
        return code->get<std::int64_t>();
    return std::nullopt;
}

// Whether `error.data.supported` is an array holding the initialisation protocol.
bool supports_init_protocol(const Json& message) {
    const Json* supported = &message;
    for (const char* key : {"error", "data", "supported"}) {
        if (!supported->is_object())
            return false;
        auto found = supported->find(key);
        if (found == supported->end())
            return false;
        supported = &*found;
    }
    return supported->is_array() && std::ranges::any_of(*supported, [](const Json& v) { return v == kInitProtocol; });
}

std::optional<std::string> optional_text(const Json& value, bool& ok) {
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        ok = false;
    return ok ? std::optional(value.get<std::string>()) : std::nullopt;
}

// Member `key` of an object entry; a missing member reads as null.
const Json& member(const Json& entry, const char* key) {
    static const Json null;
    auto found = entry.find(key);
    return found == entry.end() ? null : *found;
}

std::optional<Resource> read_resource(const Json& entry) {
    bool array = entry.is_array();
    if (array ? entry.size() != 3 : !entry.is_object())
        return std::nullopt;
    const Json& uri = array ? entry[0] : member(entry, "uri");
    const Json& name = array ? entry[1] : member(entry, "name");
    if (!uri.is_string() || !name.is_string())
        return std::nullopt;
    bool ok = true;
    auto description = optional_text(array ? entry[2] : member(entry, "description"), ok);
    if (!ok)
        return std::nullopt;
    return Resource{uri.get<std::string>(), name.get<std::string>(), std::move(description)};
}

std::optional<Tool> read_tool(const Json& entry, McpProgram program) {
    bool desktop = program == McpProgram::desktop;
    bool array = entry.is_array();
    if (array) {
        if (entry.size() != 2 && !(desktop && entry.size() == 3))
            return std::nullopt;
    } else if (!entry.is_object()) {
        return std::nullopt;
    }
    const Json& name = array ? entry[0] : member(entry, "name");
    if (!name.is_string())
        return std::nullopt;
    bool ok = true;
    auto description = optional_text(array ? entry[1] : member(entry, "description"), ok);
    if (!ok)
        return std::nullopt;
    Tool tool{name.get<std::string>(), std::move(description), nullptr};
    if (desktop) {
        if (array && entry.size() == 3)
            tool.input_schema = entry[2];
        else if (!array)
            tool.input_schema = member(entry, "inputSchema");
    }
    return tool;
}

template <class Entry, class ReadEntry>
Result<std::vector<Entry>> read_page(const Json& result, const char* list, ReadEntry read_entry) {
    if (!result.is_object())
        return fail(std::string(kBadList));
    auto found = result.find(list);
    if (found == result.end() || !found->is_array())
        return fail(std::string(kBadList));
    std::vector<Entry> entries;
    entries.reserve(found->size());
    for (const Json& item : *found) {
        auto entry = read_entry(item);
        if (!entry)
            return fail(std::string(kBadList));
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// Reads one paged list into `kept`; answers whether it was cut short.
template <class Entry, class ReadPage>
Result<bool> read_list(McpSession& session, std::string_view method, ReadPage read_page, std::vector<Entry>& kept) {
    std::optional<std::string> cursor;
    for (int pages = 0;;) {
        Json params = cursor ? Json{{"cursor", *cursor}} : Json::object();
        auto reply = mcp_request(session, method, std::move(params));
        if (!reply)
            return std::unexpected(reply.error());
        auto result = mcp_error_from_response(std::move(*reply));
        if (!result)
            return std::unexpected(result.error());
        auto page = read_page(*result);
        if (!page)
            return std::unexpected(page.error());

        std::size_t room = kMaxListEntries - kept.size();
        std::size_t take = std::min(room, page->size());
        std::move(page->begin(), page->begin() + std::ptrdiff_t(take), std::back_inserter(kept));
        if (page->size() > room)
            return true;

        auto next = result->find("nextCursor");
        if (next == result->end() || !next->is_string())
            return false;
        if (kept.size() == kMaxListEntries)
            return true;
        const auto& text = next->get_ref<const std::string&>();
        if (text.size() > kMaxCursorBytes || (cursor && *cursor == text))
            return fail(std::string(kBadCursor));
        if (++pages == kMaxListPages)
            return true;
        cursor = text;
    }
}

bool tool_name_allowed(std::string_view name) {
    if (name.empty() || name.size() > kMaxToolNameBytes)
        return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Sends "notifications/initialized"; only the status of its reply matters.
Result<void> send_initialized(McpSession& session) {
    McpHttpRequest request(session, "POST");
    mcp_headers(request, session);
    request.set_json_body(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    std::optional<long> status;
    auto sent = session.client->send(request.http, [&](const net::ResponseHead& head) {
        status = head.status;
        return Result<net::BodyHook>([](std::string_view) -> Result<net::BodyStep> { return net::BodyStep::stop; });
    });
    if (!status)
        return fail(std::string(kNotificationUnsent));
    (void)sent;  // a body cut short does not matter once the status is known
    if (*status < 200 || *status > 299)
        return fail(std::string(kNotificationRefused));
    return {};
}

// "initialize" under the initialisation protocol, then the notification; answers the
// server's capabilities (null when it names none).
Result<Json> initialize(McpSession& session) {
    session.protocol = kInitProtocol;
    Json params{
        {"protocolVersion", kInitProtocol},
        {"capabilities", Json::object()},
        {"clientInfo", {{"name", kClientName}, {"version", product::kClientVersion}}},
    };
    auto reply = mcp_request(session, "initialize", std::move(params));
    if (!reply)
        return std::unexpected(reply.error());
    // Kept before any check, so that closing ends the server's session even when one fails.
    session.session_id = std::move(reply->session_id);
    reply->session_id.reset();
    auto result = mcp_error_from_response(std::move(*reply));
    if (!result)
        return std::unexpected(result.error());
    auto version = result->is_object() ? result->find("protocolVersion") : result->end();
    if (!result->is_object() || version == result->end() || !version->is_string())
        return fail(std::string(kNoProtocol));
    const auto& text = version->get_ref<const std::string&>();
    if (std::ranges::find(kAcceptedProtocols, text) == std::end(kAcceptedProtocols))
        return fail(std::string(kBadProtocol));
    session.protocol = text;
    if (auto sent = send_initialized(session); !sent)
        return std::unexpected(sent.error());
    return member(*result, "capabilities");
}

// The handshake: discovery, or initialisation when the server refuses discovery in a way
// that asks for it. Answers the capabilities (null when there are none).
Result<Json> handshake(McpSession& session) {
    auto reply = mcp_request(session, "server/discover", Json::object());
    if (!reply)
        return std::unexpected(reply.error());
    if (discovery_falls_back(*reply))
        return initialize(session);
    auto result = mcp_error_from_response(std::move(*reply));
    if (!result)
        return std::unexpected(result.error());
    return result->is_object() ? member(*result, "capabilities") : Json();
}

}  // namespace

bool discovery_falls_back(const McpReply& reply) {
    std::optional<std::int64_t> code;
    if (reply.message)
        code = error_code(*reply.message);
    if (reply.status == 400) {
        if (!code)
            return true;
        if (*code == -32600 || *code == -32601 || *code == -32602 || *code == -32000)
            return true;
    }
    if (code == -32022 && supports_init_protocol(*reply.message))
        return true;
    return reply.status >= 200 && reply.status <= 299 && code == -32601;
}

Result<std::vector<Resource>> read_resource_page(const Json& result) {
    return read_page<Resource>(result, "resources", read_resource);
}

Result<std::vector<Tool>> read_tool_page(const Json& result, McpProgram program) {
    return read_page<Tool>(result, "tools", [program](const Json& entry) { return read_tool(entry, program); });
}

std::vector<Resource> filter_resources(std::vector<Resource> resources) {
    std::unordered_set<std::string> seen;
    std::erase_if(resources, [&](const Resource& r) {
        if (r.uri.empty() || r.uri.size() > kMaxResourceUriBytes || guard::has_control_char(r.uri))
            return true;
        return !seen.insert(r.uri).second;
    });
    return resources;
}

std::vector<Tool> filter_tools(std::vector<Tool> tools) {
    std::unordered_set<std::string> seen;
    std::erase_if(tools, [&](const Tool& t) { return !tool_name_allowed(t.name) || !seen.insert(t.name).second; });
    return tools;
}

Result<McpCatalog> load_mcp_catalog(McpSession& session) {
    auto capabilities = handshake(session);
    if (!capabilities)
        return std::unexpected(capabilities.error());
    McpCatalog catalog{session.protocol, {}, {}, false};
    if (!capabilities->is_object())
        return catalog;

    if (capabilities->contains("resources")) {
        std::vector<Resource> kept;
        auto cut = read_list(session, "resources/list", read_resource_page, kept);
        if (!cut)
            return std::unexpected(cut.error());
        catalog.resources = filter_resources(std::move(kept));
        catalog.truncated = *cut;
        session.resources = catalog.resources;
    }
    if (capabilities->contains("tools")) {
        std::vector<Tool> kept;
        auto read = [&](const Json& result) { return read_tool_page(result, session.program); };
        auto cut = read_list(session, "tools/list", read, kept);
        if (!cut)
            return std::unexpected(cut.error());
        catalog.tools = std::move(kept);
        catalog.truncated = catalog.truncated || *cut;
        if (session.program == McpProgram::desktop) {
            catalog.tools = filter_tools(std::move(catalog.tools));
            session.tools.clear();
            for (const Tool& tool : catalog.tools)
                session.tools.push_back(tool.name);
        }
    }
    return catalog;
}

}  // namespace orvane::mcp
