#include "desktop/src/mcp/mcp_call.hpp"

#include "guard/secret_guard.hpp"
#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "mcp/reply.hpp"
#include "mcp/resource.hpp"
#include "mcp/transport.hpp"

#include <algorithm>

namespace orvane::desktop::mcp {
namespace {

bool is_blank(std::string_view text) { return core::trim_white_space(text).empty(); }

std::string server_authority(const orvane::mcp::McpSession& session) {
    const auto& parts = session.address.parts;
    return parts.port ? parts.host + ":" + *parts.port : parts.host;
}

}  // namespace

Result<std::string> check_mcp_call(const orvane::mcp::McpSession& session, std::string_view tool,
                                   const Json& arguments) {
    if (std::ranges::find(session.tools, tool) == session.tools.end())
        return fail(std::string(kPickTool));
    if (!arguments.is_object())
        return fail(std::string(kBadArguments));
    const std::string shown = core::json::indented(arguments);
    if (shown.size() > kMaxArgumentsBytes)
        return fail(std::string(kBadArguments));
    if (auto clean = guard::find_secret(shown); !clean)
        return std::unexpected(clean.error());
    return "Сервер: " + server_authority(session) + "\nИнструмент: " + std::string(tool) + "\nАргументы:\n" + shown;
}

std::vector<std::string_view> mcp_content_text(const Json& content) {
    std::vector<std::string_view> texts;
    if (!content.is_array())
        return texts;
    for (const Json& item : content) {
        if (!item.is_object())
            continue;
        const auto type = item.find("type");
        const auto text = item.find("text");
        if (type == item.end() || *type != "text" || text == item.end() || !text->is_string())
            continue;
        texts.push_back(text->get_ref<const std::string&>());
    }
    return texts;
}

Result<McpCallText> call_mcp_tool(orvane::mcp::McpSession& session, std::string_view tool, const Json& arguments) {
    if (auto checked = check_mcp_call(session, tool, arguments); !checked)
        return std::unexpected(checked.error());
    auto reply = orvane::mcp::mcp_request(session, "tools/call", Json{{"name", tool}, {"arguments", arguments}}, tool);
    if (!reply)
        return std::unexpected(reply.error());
    auto result = orvane::mcp::mcp_error_from_response(std::move(*reply));
    if (!result)
        return std::unexpected(result.error());

    bool is_error = false;
    std::string text;
    if (result->is_object()) {
        if (auto kind = result->find("resultType"); kind != result->end() && kind->is_string() && *kind != "complete")
            return fail(std::string(kNeedsMoreInput));
        if (auto flag = result->find("isError"); flag != result->end() && flag->is_boolean())
            is_error = *flag;
        if (auto content = result->find("content"); content != result->end()) {
            bool first = true;
            for (std::string_view piece : mcp_content_text(*content)) {
                if (!first)
                    text += "\n\n";
                text += piece;
                first = false;
            }
        }
        auto structured = result->find("structuredContent");
        if (is_blank(text) && structured != result->end() && structured->is_object())
            text = core::json::indented(*structured);
    }
    if (is_blank(text))
        text = is_error ? kErrorWithoutText : kDoneWithoutText;
    auto finished = orvane::mcp::mcp_result_text(std::string(tool), text);
    if (!finished)
        return std::unexpected(finished.error());
    return McpCallText{std::move(finished->name), std::move(finished->text), finished->truncated, is_error};
}

}  // namespace orvane::desktop::mcp
