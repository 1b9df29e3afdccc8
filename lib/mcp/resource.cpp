/*
 * Reads one listed resource from an MCP server and turns its text parts into a bounded `McpText`.
 * The uri is looked up in the session's list before any request is sent, the reply is unwrapped
 * into its result, and the text parts are joined and handed to `mcp_result_text`, which refuses
 * blank or secret-bearing text and then cuts it to length.
 */
#include "mcp/resource.hpp"

#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"
#include "mcp/transport.hpp"

#include <algorithm>

namespace orvane::mcp {

Result<McpText> mcp_result_text(std::string name, std::string_view text, std::string_view blank_error) {
    if (core::trim_white_space(text).empty())
        return fail(std::string(blank_error));
    // The full text is scanned before it is cut, so a secret beyond or across the cut still
    // refuses the whole reply.
    if (auto clean = guard::find_secret(text); !clean)
        return std::unexpected(clean.error());
    if (auto clean = guard::find_secret(name); !clean)
        return std::unexpected(clean.error());
    std::string_view kept = core::utf8_prefix_chars(text, kMaxTextChars);
    return McpText{std::move(name), std::string(kept), kept.size() < text.size()};
}

Result<McpText> read_mcp_resource(McpSession& session, std::string_view uri) {
    auto listed = std::ranges::find(session.resources, uri, &Resource::uri);
    if (listed == session.resources.end())
        return fail(std::string(kUnlistedResource));
    std::string name = listed->name;  // copied now: nothing below may touch the list

    auto reply = mcp_request(session, "resources/read", Json{{"uri", uri}}, uri);
    if (!reply)
        return std::unexpected(reply.error());
    auto result = mcp_error_from_response(std::move(*reply));
    if (!result)
        return std::unexpected(result.error());
    auto contents = result->is_object() ? result->find("contents") : result->end();
    if (!result->is_object() || contents == result->end() || !contents->is_array())
        return fail(std::string(kNoContents));

    std::string joined;
    bool first = true;
    for (const Json& item : *contents) {
        if (!item.is_object())
            continue;
        auto text = item.find("text");
        if (text == item.end() || !text->is_string())
            continue;
        // A flag rather than `joined.empty()`, so an empty first part still gets its separator: ""
        // and "b" give "\n\nb". Items without string `text` add nothing; if none has any, the
        // blank error results.
        if (!first)
            joined += "\n\n";
        joined += text->get_ref<const std::string&>();
        first = false;
    }
    std::string_view blank = session.program == McpProgram::desktop ? kNoReplyText : kNoResourceText;
    return mcp_result_text(std::move(name), joined, blank);
}

}  // namespace orvane::mcp
