// The GTK thread's work queue. Window work may be asked for from any thread: it is posted to
// the thread that runs the loop and carried out there in the order posted; a caller that needs
// the answer waits for it on a reply channel. Work asked for on the loop thread itself runs at
// once, so a command on that thread never waits for itself.
#pragma once
#include "core/result.hpp"
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::desktop::host {

inline constexpr std::string_view kLoopGone = "The window loop is not running";

class WindowThread : public std::enable_shared_from_this<WindowThread> {
public:
    using Task = std::function<void()>;

    // Binds the queue to the calling thread, which runs the default GLib main context.
    void attach();
    // Drops queued work and refuses new work; waiters get kLoopGone. A dropped task is
    // destroyed unrun, outside the lock: what it owns answers its waiter as it goes.
    void stop();

    bool is_current() const;
    // Queues `task` to run on the loop thread after everything posted before it; false when
    // the loop has stopped and the task was dropped.
    bool post(Task task);

    // Runs `work` (returning Result<T>) on the loop thread and answers its result.
    template <class F>
    auto call(F work) -> decltype(work()) {
        using R = decltype(work());
        if (is_current())
            return work();
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
        try {
            return future.get();
        } catch (const std::future_error&) {
            return fail(std::string(kLoopGone));
        }
    }

private:
    void drain();
    static int on_idle(void* self);

    mutable std::mutex mutex_;
    std::deque<Task> queue_;
    bool scheduled_ = false;
    bool stopped_ = false;
    std::atomic<std::thread::id> owner_{};
};

// Shares `object` among threads while keeping its end on the loop thread: the last owner to let
// go, on whatever thread, posts the destruction there. It ends at once on the loop thread
// itself, and where the loop has stopped (nothing would run it any more).
template <class T>
std::shared_ptr<T> owned_by_loop(std::shared_ptr<WindowThread> thread, std::unique_ptr<T> object) {
    return std::shared_ptr<T>(object.release(), [thread](T* raw) {
        std::shared_ptr<T> last(raw);
        if (!thread->is_current())
            thread->post([last = std::move(last)] {});
    });
}

}  // namespace orvane::desktop::host
