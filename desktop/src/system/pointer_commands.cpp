#include "desktop/src/system/pointer_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/system/pointer.hpp"
#include "desktop/src/system/voice_typing.hpp"

namespace orvane::desktop::system {
namespace {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

PointerDesk desk_of(CommandContext& context, const host::Invocation& call) {
    return {context.windows, context.pointer, call.window};
}

// `x` and `y` as signed 32-bit whole numbers.
struct Point {
    std::int32_t x = 0, y = 0;
};

constexpr auto json_shape(core::json::Of<Point>) {
    using core::json::field;
    return commands::args_record<Point>("struct Point", field("x", &Point::x), field("y", &Point::y));
}

Result<JsonText> move_pointer_command(CommandContext& context, host::Invocation& call, Point point) {
    if (auto moved = move_pointer(desk_of(context, call), point.x, point.y); !moved)
        return error_of(moved);
    return commands::json_null();
}

Result<JsonText> click_pointer_command(CommandContext& context, host::Invocation& call, Point point) {
    auto clicked = click_pointer_job(desk_of(context, call), context.dialogs, point.x, point.y);
    if (!clicked)
        return error_of(clicked);
    return JsonText{*clicked ? "true" : "false"};
}

Result<JsonText> start_voice_typing_command(CommandContext& context, host::Invocation& call) {
    if (auto started = start_voice_typing(desk_of(context, call)); !started)
        return error_of(started);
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
        commands::row("click_pointer", CommandKind::pool, click_pointer_command),
        commands::row("move_pointer", CommandKind::sync, move_pointer_command),
        {"pointer_click_available", CommandKind::sync, {}, pointer_click_available},
        {"start_voice_typing", CommandKind::sync, {}, start_voice_typing_command},
        {"voice_typing_available", CommandKind::sync, {}, answer_false},
    };
}

}  // namespace orvane::desktop::system
