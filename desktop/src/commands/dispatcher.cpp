#include "desktop/src/commands/dispatcher.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <memory>

namespace orvane::desktop::commands {
namespace {

void answer(host::Responder& responder, const Result<JsonText>& result) {
    if (result)
        responder.resolve_json_text(result->text);
    else
        responder.reject(result.error().text);
}

// Runs a blocking body; an exception out of it is the unfinished-work answer. The unwinding
// has already marked any slot the body held as broken.
Result<JsonText> run_guarded(const BlockingBody& body, CommandContext& context, host::Invocation& call) {
    try {
        return body(context, call);
    } catch (...) {
        return fail(std::string(host::kJobUnfinished));
    }
}

}  // namespace

Result<CommandRows> sorted_table(CommandRows rows) {
    std::ranges::sort(rows, {}, &CommandRow::name);
    auto twice = std::ranges::adjacent_find(rows, {}, &CommandRow::name);
    if (twice != rows.end())
        return fail("Command " + std::string(twice->name) + " is listed twice");
    return rows;
}

Dispatcher::Dispatcher(CommandContext& context, CommandRows table) : context_(context), table_(std::move(table)) {}

bool Dispatcher::handle_invoke(host::Invocation& call) {
    if (call.window != kMainLabel) {
        call.responder.reject(kMainWindowOnly);
        return true;
    }
    const CommandRow* row = find(call.name);
    if (!row)
        return false;
    start(*row, call);
    return true;
}

const CommandRow* Dispatcher::find(std::string_view name) const {
    auto it = std::ranges::lower_bound(table_, name, {}, &CommandRow::name);
    return it != table_.end() && it->name == name ? &*it : nullptr;
}

void Dispatcher::start(const CommandRow& found, host::Invocation& incoming) {
    const CommandRow* row = &found;
    auto call = std::make_shared<host::Invocation>(std::move(incoming));
    CommandContext& context = context_;
    switch (row->kind) {
    case CommandKind::sync:
        context.runtime.run_sync([&context, row, call] {
            answer(call->responder, run_guarded(std::get<BlockingBody>(row->body), context, *call));
        });
        break;
    case CommandKind::pool: {
        auto task = [&context, row, call]() -> asio::awaitable<void> {
            auto job = [&context, row, call] { return std::get<BlockingBody>(row->body)(context, *call); };
            answer(call->responder, co_await context.runtime.blocking<JsonText>(std::move(job)));
        };
        asio::co_spawn(context.runtime.executor(), std::move(task), [call](std::exception_ptr error) {
            if (error)
                call->responder.reject(host::kJobUnfinished);
        });
        break;
    }
    case CommandKind::async: {
        auto task = [&context, row, call]() -> asio::awaitable<void> {
            answer(call->responder, co_await std::get<AsyncBody>(row->body)(context, *call));
        };
        // An exception out of the task ends it here, not on an Asio thread.
        asio::co_spawn(context.runtime.executor(), std::move(task), [call](std::exception_ptr error) {
            if (error)
                call->responder.reject(host::kJobUnfinished);
        });
        break;
    }
    }
}

host::CommandHandler make_command_handler(const shell::Services& services, CommandRows table) {
    struct State {
        CommandContext context;
        Dispatcher dispatcher;
        State(CommandContext c, CommandRows rows) : context(std::move(c)), dispatcher(context, std::move(rows)) {}
    };
    host::Application& app = services.app;
    auto state = std::make_shared<State>(CommandContext{services.local, services.runtime, app, app.dialogs(),
                                                        app.opener(), services.children, app.pointer_input()},
                                         std::move(table));
    return [state](host::Invocation& call) { return state->dispatcher.handle_invoke(call); };
}

}  // namespace orvane::desktop::commands
