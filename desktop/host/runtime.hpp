// Where commands run, off the window thread: an async runtime (Asio) whose tasks answer the
// asynchronous commands, a pool of blocking threads for their files, processes, network and
// dialogs, and one dedicated thread that runs the synchronous commands one after another
// (they may wait on locks that other work holds for a long time, so never on the GTK loop).
#pragma once
#include "core/result.hpp"
#include "unfinished_job.hpp"
#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace orvane::desktop::host {

struct RuntimeOptions {
    unsigned async_threads = 2;
    unsigned blocking_threads = 8;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();  // stops the runtime and joins its threads; queued work is dropped
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::any_io_executor executor() { return io_.get_executor(); }

    // Runs `job` on the blocking pool and resumes the awaiting task on its own executor with
    // the job's result, or kJobUnfinished when the job threw or was dropped unrun.
    // `job` is a callable answering Result<T>.
    template <class T, class Job>
    asio::awaitable<Result<T>> blocking(Job job);

    // Queues `work` for the synchronous-command thread.
    void run_sync(std::function<void()> work);

private:
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> io_guard_;
    asio::io_context sync_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> sync_guard_;
    asio::thread_pool pool_;
    std::vector<std::thread> threads_;
};

namespace detail {

// Calls the handler exactly once: with the job's result, or with kJobUnfinished when the job
// is dropped before it ran.
template <class T, class Handler>
class OnceAnswer {
public:
    OnceAnswer(asio::any_io_executor home, Handler handler) : home_(std::move(home)), handler_(std::move(handler)) {}
    OnceAnswer(OnceAnswer&& other) noexcept
        : home_(std::move(other.home_)), handler_(std::exchange(other.handler_, std::nullopt)) {}
    ~OnceAnswer() {
        if (handler_)
            answer(fail(std::string(kJobUnfinished)));
    }
    void answer(Result<T> result) {
        auto handler = std::move(*handler_);
        handler_.reset();
        asio::post(home_, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
        });
    }

private:
    asio::any_io_executor home_;
    std::optional<Handler> handler_;
};

}  // namespace detail

// Not a coroutine itself: the initiation runs when the caller awaits, and the answer comes
// back on the executor of the awaiting task.
template <class T, class Job>
asio::awaitable<Result<T>> Runtime::blocking(Job job) {
    return asio::async_initiate<decltype(asio::use_awaitable), void(Result<T>)>(
        [this, job = std::move(job)](auto handler) mutable {
            using Handler = decltype(handler);
            asio::any_io_executor home = asio::get_associated_executor(handler, io_.get_executor());
            detail::OnceAnswer<T, Handler> once(std::move(home), std::move(handler));
            asio::post(pool_, [job = std::move(job), once = std::move(once)]() mutable {
                Result<T> result = fail(std::string(kJobUnfinished));
                try {
                    result = job();
                } catch (...) {
                }
                once.answer(std::move(result));
            });
        },
        asio::use_awaitable);
}

}  // namespace orvane::desktop::host
