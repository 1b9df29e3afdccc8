#include "window_thread.hpp"
#include <glib.h>

namespace orvane::desktop::host {

void WindowThread::attach() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
    owner_ = std::this_thread::get_id();
}

void WindowThread::stop() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        owner_ = std::thread::id{};
        dropped.swap(queue_);
    }
    // Destroying the tasks outside the lock breaks their reply channels.
}

bool WindowThread::is_current() const { return owner_.load() == std::this_thread::get_id(); }

bool WindowThread::post(Task task) {
    std::unique_lock lock(mutex_);
    if (stopped_) {
        lock.unlock();
        return false;  // `task` is destroyed outside the lock
    }
    queue_.push_back(std::move(task));
    if (!std::exchange(scheduled_, true)) {
        // The idle source keeps a reference to this queue until it has drained it.
        auto* self = new std::shared_ptr<WindowThread>(shared_from_this());
        g_idle_add_full(G_PRIORITY_DEFAULT, &WindowThread::on_idle, self,
                        [](void* data) { delete static_cast<std::shared_ptr<WindowThread>*>(data); });
    }
    return true;
}

int WindowThread::on_idle(void* self) {
    (*static_cast<std::shared_ptr<WindowThread>*>(self))->drain();
    return G_SOURCE_REMOVE;
}

void WindowThread::drain() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        scheduled_ = false;
    }
    for (auto& task : batch)
        task();
}

}  // namespace orvane::desktop::host
