#include "desktop/src/mcp/mcp_commands.hpp"

#include "core/secret.hpp"
#include "desktop/host/dialogs.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/mcp/mcp_call.hpp"
#include "desktop/src/mcp/mcp_records.hpp"
#include "mcp/resource.hpp"

#include <optional>
#include <utility>

namespace orvane::desktop::mcp {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::CommandKind;
using commands::JsonText;

constexpr std::string_view kConnectAgain = "Подключите MCP-сервер снова";
constexpr std::string_view kConnectionChanged = "Подключение изменилось. Проверьте параметры и повторите вызов";
constexpr std::string_view kConfirmTitle = "Разрешить один вызов MCP";
constexpr std::string_view kConfirmButton = "Выполнить один раз";
constexpr std::string_view kCancelButton = "Отмена";

template <class T>
std::unexpected<Error> error_of(const Result<T>& result) {
    return std::unexpected(result.error());
}

// The token leaves the page's argument object for a secret buffer; the string it was in is
// wiped, so the only copy lives (and dies) with the session.
Result<std::optional<core::SecretBuffer>> take_token(host::Invocation& call) {
    auto token = call.args.find("token");
    if (token == call.args.end() || token->is_null()) return std::nullopt;
    if (!token->is_string()) {
        auto refused = Args(call).get<std::optional<std::string>>("token");
        return std::unexpected(refused.error());
    }
    return core::SecretBuffer(std::move(token->get_ref<std::string&>()));
}

// The current connection when its number is `number`.
McpConnection* current(std::optional<McpConnection>& slot, std::uint64_t number) {
    return slot && slot->number == number ? &*slot : nullptr;
}

Result<JsonText> mcp_connect(CommandContext& context, host::Invocation& call) {
    auto address = Args(call).get<std::string>("address");
    if (!address) return error_of(address);
    auto token = take_token(call);
    if (!token) return error_of(token);

    auto slot = context.local.mcp.lock();
    if (!slot) return error_of(slot);
    auto opened = orvane::mcp::open_mcp_session(*address, std::move(*token), orvane::mcp::McpProgram::desktop);
    if (!opened) return error_of(opened);
    const std::uint64_t number = context.local.next_mcp_number();
    std::optional<McpConnection> replaced =
        std::exchange(**slot, McpConnection{number, std::move(opened->session)});
    if (replaced) orvane::mcp::close_mcp_session(replaced->session);  // the new one is open first
    return commands::json_text(connection_record(number, opened->catalog));
}

Result<JsonText> mcp_read(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto number = args.get<std::uint64_t>("connection");
    if (!number) return error_of(number);
    auto uri = args.get<std::string>("uri");
    if (!uri) return error_of(uri);

    auto slot = context.local.mcp.lock();
    if (!slot) return error_of(slot);
    McpConnection* connection = current(**slot, *number);
    if (!connection) return fail(std::string(kConnectAgain));
    auto text = orvane::mcp::read_mcp_resource(connection->session, *uri);
    if (!text) return error_of(text);
    return commands::json_text(text_record(std::move(*text)));
}

Result<JsonText> mcp_disconnect(CommandContext& context, host::Invocation& call) {
    auto number = Args(call).get<std::uint64_t>("connection");
    if (!number) return error_of(number);
    auto slot = context.local.mcp.lock();
    if (!slot) return error_of(slot);
    if (current(**slot, *number)) {
        std::optional<McpConnection> closing = std::exchange(**slot, std::nullopt);
        orvane::mcp::close_mcp_session(closing->session);
    }
    return commands::json_null();
}

// Tested under the lock, confirmed without it, tested and sent under it again: a connection
// replaced or closed while the dialog was open sends nothing.
Result<JsonText> mcp_call(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto number = args.get<std::uint64_t>("connection");
    if (!number) return error_of(number);
    auto tool = args.get<std::string>("tool");
    if (!tool) return error_of(tool);
    auto arguments = args.get<nlohmann::json>("arguments");
    if (!arguments) return error_of(arguments);

    std::string confirmation;
    {
        auto slot = context.local.mcp.lock();
        if (!slot) return error_of(slot);
        McpConnection* connection = current(**slot, *number);
        if (!connection) return fail(std::string(kConnectAgain));
        auto checked = check_mcp_call(connection->session, *tool, *arguments);
        if (!checked) return error_of(checked);
        confirmation = std::move(*checked);
    }

    auto answer = host::wait_message_box(context.dialogs, {.title = std::string(kConfirmTitle),
                                                           .text = std::move(confirmation),
                                                           .buttons = {std::string(kConfirmButton),
                                                                       std::string(kCancelButton)},
                                                           .kind = host::MessageKind::question});
    if (!answer) return error_of(answer);
    if (*answer != std::optional<std::size_t>(0)) return commands::json_null();

    auto slot = context.local.mcp.lock();
    if (!slot) return error_of(slot);
    McpConnection* connection = current(**slot, *number);
    if (!connection) return fail(std::string(kConnectionChanged));
    auto result = call_mcp_tool(connection->session, *tool, *arguments);
    if (!result) return error_of(result);
    return commands::json_text(*result);
}

}  // namespace

commands::CommandRows mcp_commands() {
    return {
        {"mcp_call", CommandKind::pool, {"connection", "tool", "arguments"}, mcp_call},
        {"mcp_connect", CommandKind::pool, {"address", "token"}, mcp_connect},
        {"mcp_disconnect", CommandKind::pool, {"connection"}, mcp_disconnect},
        {"mcp_read", CommandKind::pool, {"connection", "uri"}, mcp_read},
    };
}

}  // namespace orvane::desktop::mcp
