// The bounded channel from a chat worker (a plain blocking thread) to its connection task
// on the daemon's event loop. The worker's `send` blocks while the channel is full; the
// task's `receive` suspends until a message or the channel's end. Closing it (the
// connection ended) makes every later `send` fail, so the worker stops at its next delta.
#pragma once
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane::daemon {

template <class Message>
class WorkerChannel : public std::enable_shared_from_this<WorkerChannel<Message>> {
public:
    WorkerChannel(asio::any_io_executor executor, std::size_t capacity)
        : wakeup_(executor, asio::steady_timer::time_point::max()), capacity_(capacity) {}

    // Worker side. False once the channel is closed.
    bool send(Message message) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_)
            return false;
        items_.push_back(std::move(message));
        if (receiver_waiting_) {
            receiver_waiting_ = false;
            asio::post(wakeup_.get_executor(), [self = this->shared_from_this()] { self->wakeup_.cancel(); });
        }
        return true;
    }

    // Event-loop side. The next message, or nullopt once the channel is closed.
    asio::awaitable<std::optional<Message>> receive() {
        for (;;) {
            if (auto message = take())
                co_return message;
            if (is_closed())
                co_return std::nullopt;
            // The wait starts before any posted wake-up can run: both are on this thread.
            co_await wakeup_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
        }
    }

    // Event-loop side: no message is delivered or accepted after this.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            items_.clear();
        }
        room_.notify_all();
        wakeup_.cancel();
    }

private:
    std::optional<Message> take() {
        std::lock_guard lock(mutex_);
        if (closed_ || items_.empty()) {
            receiver_waiting_ = !closed_;
            return std::nullopt;
        }
        std::optional<Message> message(std::move(items_.front()));
        items_.pop_front();
        room_.notify_one();
        return message;
    }
    bool is_closed() {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    asio::steady_timer wakeup_;  // never expires; cancelled to wake the receiver
    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<Message> items_;
    bool receiver_waiting_ = false;
    bool closed_ = false;
};

}  // namespace orvane::daemon
