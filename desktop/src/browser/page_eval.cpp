#include "desktop/src/browser/page_eval.hpp"

#include "core/json.hpp"

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane::desktop::browser {
namespace {

// The waiting command's handler sits in a locked slot; whichever comes first, the answer
// (window thread) or the timer, takes it out and resumes the command once. A late answer
// finds the slot empty and is dropped.
template <class Handler>
struct ReplySlot {
    ReplySlot(asio::any_io_executor executor, Handler waiting)
        : timer(asio::make_strand(executor)), handler(std::move(waiting)) {}
    asio::steady_timer timer;
    std::mutex mutex;
    std::optional<Handler> handler;

    bool deliver(std::optional<host::ScriptReply> reply) {
        std::optional<Handler> taken;
        {
            std::lock_guard lock(mutex);
            if (handler) {
                taken.emplace(std::move(*handler));
                handler.reset();
            }
        }
        if (!taken)
            return false;
        auto home = asio::get_associated_executor(*taken, timer.get_executor());
        asio::post(home, [waiting = std::move(*taken), reply = std::move(reply)]() mutable {
            std::move(waiting)(std::move(reply));
        });
        return true;
    }
};

// None when the time ran out. Not a coroutine itself (as Runtime::blocking), so the
// initiation and its captures live outside any coroutine frame.
asio::awaitable<std::optional<host::ScriptReply>> evaluate_with_limit(asio::any_io_executor executor,
                                                                      host::WindowHost& windows, std::string label,
                                                                      std::string text,
                                                                      std::chrono::milliseconds limit) {
    return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<host::ScriptReply>)>(
        [&windows, executor, limit, label = std::move(label), text = std::move(text)](auto handler) mutable {
            using Slot = ReplySlot<decltype(handler)>;
            auto slot = std::make_shared<Slot>(executor, std::move(handler));
            slot->timer.expires_after(limit);
            slot->timer.async_wait([slot](std::error_code error) {
                if (!error)
                    slot->deliver(std::nullopt);
            });
            // Posted after the wait has started, so the cancel never comes before it.
            windows.evaluate_script(label, std::move(text), std::string(kScriptWorld), [slot](host::ScriptReply reply) {
                if (slot->deliver(std::move(reply)))
                    asio::post(slot->timer.get_executor(), [slot] { slot->timer.cancel(); });
            });
        },
        asio::use_awaitable);
}

Result<std::string> interpret(const host::ScriptReply& reply, std::size_t max_bytes) {
    switch (reply.kind) {
    case host::ScriptReply::Kind::refused: return fail(reply.text);
    case host::ScriptReply::Kind::gone: return fail(std::string(kChannelClosed));
    case host::ScriptReply::Kind::failed: return std::string("null");
    case host::ScriptReply::Kind::value: break;
    }
    if (reply.text.size() > max_bytes)
        return fail(std::string(kAnswerTooLarge));
    auto decoded = core::json::read<std::string>(reply.text);
    return decoded ? std::move(*decoded) : reply.text;
}

}  // namespace

asio::awaitable<Result<std::string>> eval_in_preview(host::WindowHost& windows, std::string_view label,
                                                     std::string call_text, EvalLimits limits) {
    auto executor = co_await asio::this_coro::executor;
    auto reply = co_await evaluate_with_limit(executor, windows, std::string(label), std::move(call_text), limits.time);
    if (!reply)
        co_return fail(std::string(kNoAnswerInTime));
    co_return interpret(*reply, limits.answer_bytes);
}

}  // namespace orvane::desktop::browser
