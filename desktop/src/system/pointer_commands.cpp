#include "desktop/src/system/pointer_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/system/pointer.hpp"
#include "desktop/src/system/voice_typing.hpp"

namespace orvane::desktop::system {
namespace {

using commands::CommandContext;
using commands::JsonText;

PointerDesk desk_of(CommandContext& context, const host::Invocation& call) {
    return {context.windows, context.pointer, call.window};
}

struct Point {
    std::int32_t x, y;
};

// `x` and `y` as signed 32-bit whole numbers, in the row's order.
Result<Point> point_of(const host::Invocation& call) {
    commands::Args args(call);
    auto x = args.get<std::int32_t>("x");
    if (!x) return std::unexpected(x.error());
    auto y = args.get<std::int32_t>("y");
    if (!y) return std::unexpected(y.error());
    return Point{*x, *y};
}

Result<JsonText> move_pointer_command(CommandContext& context, host::Invocation& call) {
    auto point = point_of(call);
    if (!point) return std::unexpected(point.error());
    if (auto moved = move_pointer(desk_of(context, call), point->x, point->y); !moved)
        return std::unexpected(moved.error());
    return commands::json_null();
}

Result<JsonText> click_pointer_command(CommandContext& context, host::Invocation& call) {
    auto point = point_of(call);
    if (!point) return std::unexpected(point.error());
    auto clicked = click_pointer_job(desk_of(context, call), context.dialogs, point->x, point->y);
    if (!clicked) return std::unexpected(clicked.error());
    return JsonText{*clicked ? "true" : "false"};
}

Result<JsonText> start_voice_typing_command(CommandContext& context, host::Invocation& call) {
    if (auto started = start_voice_typing(desk_of(context, call)); !started) return std::unexpected(started.error());
    return commands::json_null();
}

// The page offers the pointer panel's click only where the pointer service can work at all,
// asked the same way every pointer command asks it.
Result<JsonText> pointer_click_available(CommandContext& context, host::Invocation&) {
    return JsonText{context.pointer.available() ? "true" : "false"};
}

// Nothing on this platform serves dictation, so the page is told it is missing.
Result<JsonText> answer_false(CommandContext&, host::Invocation&) { return JsonText{"false"}; }

}  // namespace

commands::CommandRows pointer_commands() {
    using commands::CommandKind;
    return {
        {"click_pointer", CommandKind::pool, {"x", "y"}, click_pointer_command},
        {"move_pointer", CommandKind::sync, {"x", "y"}, move_pointer_command},
        {"pointer_click_available", CommandKind::sync, {}, pointer_click_available},
        {"start_voice_typing", CommandKind::sync, {}, start_voice_typing_command},
        {"voice_typing_available", CommandKind::sync, {}, answer_false},
    };
}

}  // namespace orvane::desktop::system
