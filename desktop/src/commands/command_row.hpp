// One row of the command table: the page's command name, how it runs, the argument keys it
// reads (as the page sends them, in the order it reads them) and its body. A body answers one
// JSON value as text (records keep their keys in declared order) or an error text. A command
// with arguments gets its row from `row`, which takes the keys from the body's argument record
// and reads that record before the body runs.
//
//   sync   runs on the host's command thread, one after another in arrival order; it may wait
//          for a lock of `Local` or for the answer to a window request (the window's loop
//          never waits for this thread);
//   async  a task of the async runtime (it may co_await the runtime's blocking pool);
//   pool   blocking work handed whole to the runtime's pool of blocking threads.
#pragma once
#include "desktop/host/invocation.hpp"
#include "desktop/src/commands/args.hpp"
#include "core/json.hpp"

#include <asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::desktop::commands {

struct CommandContext;

// A command's answer, already written as one JSON value.
struct JsonText {
    std::string text;
};

// The failure of `result`, handed on as the failure of the caller.
template <class T>
std::unexpected<Error> error_of(const Result<T>& result) {
    return std::unexpected(result.error());
}

inline JsonText json_null() { return {"null"}; }
template <class T>
JsonText json_text(const T& value) {
    return {core::json::compact(value)};
}

enum class CommandKind { sync, async, pool };

using BlockingBody = std::function<Result<JsonText>(CommandContext& context, host::Invocation& call)>;
using AsyncBody = std::function<asio::awaitable<Result<JsonText>>(CommandContext& context, host::Invocation& call)>;

struct CommandRow {
    std::string_view name;
    CommandKind kind = CommandKind::sync;
    std::vector<std::string_view> keys;          // the argument keys, as the page sends them
    std::variant<BlockingBody, AsyncBody> body;  // async rows take an AsyncBody, the others a BlockingBody
};

using CommandRows = std::vector<CommandRow>;

// The row of a command whose arguments are the record A.
template <class A>
CommandRow row(std::string_view name, CommandKind kind,
               Result<JsonText> (*body)(CommandContext& context, host::Invocation& call, A args)) {
    BlockingBody read_then_run = [body](CommandContext& context, host::Invocation& call) -> Result<JsonText> {
        auto args = read_args<A>(call);
        if (!args)
            return error_of(args);
        return body(context, call, std::move(*args));
    };
    return {name, kind, arg_keys<A>(), std::move(read_then_run)};
}

namespace detail {
template <class A>
asio::awaitable<Result<JsonText>> read_then_run(asio::awaitable<Result<JsonText>> (*body)(CommandContext&,
                                                                                          host::Invocation&, A),
                                                CommandContext& context, host::Invocation& call) {
    auto args = read_args<A>(call);
    if (!args)
        co_return error_of(args);
    co_return co_await body(context, call, std::move(*args));
}
}  // namespace detail

template <class A>
CommandRow row(std::string_view name, CommandKind kind,
               asio::awaitable<Result<JsonText>> (*body)(CommandContext& context, host::Invocation& call, A args)) {
    AsyncBody read_then_run = [body](CommandContext& context, host::Invocation& call) {
        return detail::read_then_run<A>(body, context, call);
    };
    return {name, kind, arg_keys<A>(), std::move(read_then_run)};
}

}  // namespace orvane::desktop::commands
