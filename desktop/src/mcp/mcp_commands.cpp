/*
 * Carries out the page's MCP commands on the single connection kept in `context.local.mcp`.
 * Connecting fills that slot and returns a number, which the page must quote in later commands; a
 * number that no longer matches is refused, or ignored when disconnecting. Handlers lock the slot
 * first, and a tool call locks it twice, with the user's confirmation in between. Failures travel
 * back as the error of a `Result`, and successes as JSON text built from the records.
 */
#include "desktop/src/mcp/mcp_commands.hpp"

#include "core/secret.hpp"
#include "desktop/host/dialogs.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/mcp/mcp_call.hpp"
#include "desktop/src/mcp/mcp_records.hpp"
#include "mcp/resource.hpp"

#include <optional>
#include <utility>

namespace orvane::desktop::mcp {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

constexpr std::string_view kConnectAgain = "Подключите MCP-сервер снова";
// Answered only after the user has confirmed, when the connection they saw is gone; before the
// dialog the same mismatch gives `kConnectAgain`.
constexpr std::string_view kConnectionChanged = "Подключение изменилось. Проверьте параметры и повторите вызов";
constexpr std::string_view kConfirmTitle = "Разрешить один вызов MCP";
constexpr std::string_view kConfirmButton = "Выполнить один раз";
constexpr std::string_view kCancelButton = "Отмена";

struct ConnectArgs {
    std::string address;
    std::optional<core::SecretBuffer> token;  // taken out of the page's object and wiped there
};

// Declared in the namespace of its struct, so that lookup through `Of<ConnectArgs>` finds it. The
// other argument structs follow the same pattern.
constexpr auto json_shape(core::json::Of<ConnectArgs>) {
    using core::json::field;
    return commands::args_record<ConnectArgs>("struct ConnectArgs", field("address", &ConnectArgs::address),
                                              field("token", &ConnectArgs::token));
}

struct ReadArgs {
    std::uint64_t connection = 0;
    std::string uri;
};

constexpr auto json_shape(core::json::Of<ReadArgs>) {
    using core::json::field;
    return commands::args_record<ReadArgs>("struct ReadArgs", field("connection", &ReadArgs::connection),
                                           field("uri", &ReadArgs::uri));
}

struct DisconnectArgs {
    std::uint64_t connection = 0;
};

constexpr auto json_shape(core::json::Of<DisconnectArgs>) {
    using core::json::field;
    return commands::args_record<DisconnectArgs>("struct DisconnectArgs",
                                                 field("connection", &DisconnectArgs::connection));
}

struct CallArgs {
    std::uint64_t connection = 0;
    std::string tool;
    // Any JSON value is accepted here; `check_mcp_call` is what insists on an object.
    nlohmann::json arguments;
};

constexpr auto json_shape(core::json::Of<CallArgs>) {
    using core::json::field;
    return commands::args_record<CallArgs>("struct CallArgs", field("connection", &CallArgs::connection),
                                           field("tool", &CallArgs::tool), field("arguments", &CallArgs::arguments));
}

// The current connection when its number is `number`.
McpConnection* current(std::optional<McpConnection>& slot, std::uint64_t number) {
    // The pointer leads into the slot, so it holds only while the slot is locked and not
    // reassigned. With connection 2 in the slot, a request for 1 gets null.
    return slot && slot->number == number ? &*slot : nullptr;
}

Result<JsonText> mcp_connect(CommandContext& context, host::Invocation&, ConnectArgs args) {
    auto slot = context.local.mcp.lock();
    if (!slot)
        return error_of(slot);
    // A failure returns before a number is taken or the slot is touched, so the previous
    // connection stays usable under its old number.
    auto opened = orvane::mcp::open_mcp_session(args.address, std::move(args.token), orvane::mcp::McpProgram::desktop);
    if (!opened)
        return error_of(opened);
    const std::uint64_t number = context.local.next_mcp_number();
    // The exchange stores the new connection and hands back the old one, which is empty on the
    // first connect.
    std::optional<McpConnection> replaced = std::exchange(**slot, McpConnection{number, std::move(opened->session)});
    if (replaced)
        orvane::mcp::close_mcp_session(replaced->session);  // the new one is open first
    // Only `session` was moved out of `opened`, so its catalogue is still intact here.
    return commands::json_text(connection_record(number, opened->catalog));
}

Result<JsonText> mcp_read(CommandContext& context, host::Invocation&, ReadArgs args) {
    auto slot = context.local.mcp.lock();
    if (!slot)
        return error_of(slot);
    McpConnection* connection = current(**slot, args.connection);
    if (!connection)
        return fail(std::string(kConnectAgain));
    auto text = orvane::mcp::read_mcp_resource(connection->session, args.uri);
    if (!text)
        return error_of(text);
    return commands::json_text(text_record(std::move(*text)));
}

Result<JsonText> mcp_disconnect(CommandContext& context, host::Invocation&, DisconnectArgs args) {
    auto slot = context.local.mcp.lock();
    if (!slot)
        return error_of(slot);
    // A stale or unknown number is not an error: the answer is null either way, and disconnecting
    // 1 while 2 is current leaves 2 open.
    if (current(**slot, args.connection)) {
        // The slot is emptied before the session is closed, so closing works on a local object.
        std::optional<McpConnection> closing = std::exchange(**slot, std::nullopt);
        orvane::mcp::close_mcp_session(closing->session);
    }
    return commands::json_null();
}

// Tested under the lock, confirmed without it, tested and sent under it again: a connection
// replaced or closed while the dialog was open sends nothing.
Result<JsonText> mcp_call(CommandContext& context, host::Invocation&, CallArgs args) {
    std::string confirmation;
    {
        // The guard lives only in this block. If it lasted through the dialog, every other MCP
        // command would wait for the user's answer. `connection` ends with it, since the slot may
        // change once unlocked.
        auto slot = context.local.mcp.lock();
        if (!slot)
            return error_of(slot);
        McpConnection* connection = current(**slot, args.connection);
        if (!connection)
            return fail(std::string(kConnectAgain));
        auto checked = check_mcp_call(connection->session, args.tool, args.arguments);
        if (!checked)
            return error_of(checked);
        confirmation = std::move(*checked);
    }

    auto answer =
        host::wait_message_box(context.dialogs, {.title = std::string(kConfirmTitle),
                                                 .text = std::move(confirmation),
                                                 .buttons = {std::string(kConfirmButton), std::string(kCancelButton)},
                                                 .kind = host::MessageKind::question});
    if (!answer)
        return error_of(answer);
    // The answer is a button index: 0 runs the call, 1 is the cancel button, and an empty value
    // means the dialog was closed. Anything but 0 gives null, which the page can tell from an
    // error.
    if (*answer != std::optional<std::size_t>(0))
        return commands::json_null();

    auto slot = context.local.mcp.lock();
    if (!slot)
        return error_of(slot);
    // Looked up afresh, because the pointer from before the dialog may no longer be valid.
    McpConnection* connection = current(**slot, args.connection);
    if (!connection)
        return fail(std::string(kConnectionChanged));
    // `args` was only read until now, so the tool and arguments are those shown in the dialog.
    auto result = call_mcp_tool(connection->session, args.tool, args.arguments);
    if (!result)
        return error_of(result);
    // A tool that reports an error of its own still arrives here as a success, with `is_error` set
    // in the record.
    return commands::json_text(*result);
}

}  // namespace

// The rows share the pool kind because their handlers block: on the slot's lock, on the network
// and, for a call, on the dialog.
commands::CommandRows mcp_commands() {
    return {
        commands::row("mcp_call", CommandKind::pool, mcp_call),
        commands::row("mcp_connect", CommandKind::pool, mcp_connect),
        commands::row("mcp_disconnect", CommandKind::pool, mcp_disconnect),
        commands::row("mcp_read", CommandKind::pool, mcp_read),
    };
}

}  // namespace orvane::desktop::mcp
