/*
 * Answers the demo page's commands. The handler matches the name and moves the invocation into
 * work on the runtime: short commands go through run_sync, the others are coroutines started on
 * its executor. What the handler returns says only whether the name was known; the result itself
 * goes through the call's responder, so each path has to end in a resolve, reject or answer.
 */
#include "demo_commands.hpp"
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <stdexcept>

namespace orvane::desktop::host::demo {
namespace {

Result<std::string> text_arg(const Invocation& call, const char* key) {
    auto it = call.args.find(key);
    if (it == call.args.end())
        return fail("command " + call.name + " missing required key " + key);
    if (!it->is_string())
        return fail("invalid type for key " + std::string(key) + " of command " + call.name);
    return it->get<std::string>();
}

Result<std::uint64_t> count_arg(const Invocation& call) {
    auto it = call.args.find("to");
    if (it == call.args.end())
        return fail("command count missing required key to");
    // A negative, fractional or non-numeric value gets the same sentence as one that is too large;
    // 100000 passes and 100001 does not. The sentence spells the limit out, so it must change with
    // kMaxCount.
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::uint64_t>() > kMaxCount)
        return fail("Можно отправить не больше 100000 сообщений");
    return it->get<std::uint64_t>();
}

// Takes the invocation by value, so the coroutine frame owns it after the handler has returned.
asio::awaitable<void> count(Invocation call) {
    auto to = count_arg(call);
    // An error in `to` is carried into `numbers`, so one check covers both, and the channel is
    // looked up only for a valid count.
    auto numbers = to ? call.channel("numbers") : Result<ChannelPtr>(std::unexpected(to.error()));
    if (!numbers)
        co_return call.responder.reject(numbers.error().text);
    // With `to` at 3 the page is sent 0, 1 and 2 and then the result 3; the first failed send ends
    // the loop with a rejection.
    for (std::uint64_t i = 0; i < *to; ++i) {
        if (auto sent = (*numbers)->send(i); !sent)
            co_return call.responder.reject(sent.error().text);
    }
    call.responder.resolve(*to);
}

asio::awaitable<void> ask(Runtime& runtime, Dialogs& dialogs, Invocation call) {
    auto text = text_arg(call, "text");
    if (!text)
        co_return call.responder.reject(text.error().text);
    // Waiting for the button would hold up the executor, so it is done in a blocking job. `text`
    // is copied in, while `dialogs` is a reference and must outlive the job.
    auto job = [&dialogs, text = *text]() -> Result<Json> {
        auto answer = wait_message_box(dialogs, {"Orvane host demo", text, {"Да", "Нет"}, MessageKind::question});
        if (!answer)
            return std::unexpected(answer.error());
        return *answer ? Json(**answer) : Json(nullptr);
    };
    Result<Json> pressed = co_await runtime.blocking<Json>(std::move(job));
    call.responder.answer(pressed);
}

asio::awaitable<void> vanish(Runtime& runtime, Invocation call) {
    // Throws instead of returning, so `result` is what the runtime makes of a job that never
    // finished.
    auto job = []() -> Result<Json> { throw std::runtime_error("the job died"); };
    Result<Json> result = co_await runtime.blocking<Json>(job);
    call.responder.answer(result);
}

}  // namespace

WindowConfig demo_window() {
    return {.label = "main",
            .title = "Orvane host demo",
            .page = "index.html",
            .width = 1280,
            .height = 820,
            .min_width = 660,
            .min_height = 560};
}

CommandHandler demo_commands(Runtime& runtime, WindowHost& host, Dialogs& dialogs) {
    // The handler keeps references, so the runtime, host and dialogs must outlive it.
    return [&runtime, &host, &dialogs](Invocation& call) {
        auto spawn = [&](asio::awaitable<void> task) {
            asio::co_spawn(runtime.executor(), std::move(task), asio::detached);
        };
        if (call.name == "echo" || call.name == "fail" || call.name == "offer_download") {
            runtime.run_sync([&host, call = std::make_shared<Invocation>(std::move(call))] {
                if (call->name == "fail")
                    return call->responder.reject("Команда демо не выполнена");
                if (call->name == "echo") {
                    auto text = text_arg(*call, "text");
                    return text ? call->responder.resolve(Json{{"text", *text}})
                                : call->responder.reject(text.error().text);
                }
                auto address = text_arg(*call, "address");
                if (!address)
                    return call->responder.reject(address.error().text);
                // "main" must match the label set in demo_window.
                auto sent = host.emit("main", "browser-download", *address);
                return sent ? call->responder.resolve(nullptr) : call->responder.reject(sent.error().text);
            });
            return true;
        }
        if (call.name == "count")
            return spawn(count(std::move(call))), true;
        if (call.name == "ask")
            return spawn(ask(runtime, dialogs, std::move(call))), true;
        if (call.name == "vanish")
            return spawn(vanish(runtime, std::move(call))), true;
        // An unknown name leaves the invocation unmoved, so the caller still holds it whole.
        return false;
    };
}

}  // namespace orvane::desktop::host::demo
