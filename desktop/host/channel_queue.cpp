/*
 * Hands messages from sending threads to the flushing side under one mutex, with `flush_pending_`
 * recording that a flush is already due.
 */
#include "channel_queue.hpp"

namespace orvane::desktop::host {

Result<bool> ChannelQueue::push(std::string text) {
    std::lock_guard lock(mutex_);
    if (closed_)
        return fail(std::string(kChannelClosed));
    queue_.push_back(std::move(text));
    // The old flag decides: the first push answers true, later ones false until take() finds
    // nothing.
    return !std::exchange(flush_pending_, true);
}

std::optional<ChannelQueue::Batch> ChannelQueue::take(std::size_t max_bytes) {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || closed_) {
        flush_pending_ = false;
        return std::nullopt;
    }
    Batch batch{next_seq_, {}};
    std::size_t bytes = 0;
    // The first text is taken whatever its size, so one longer than max_bytes cannot block the
    // queue.
    while (!queue_.empty() && (batch.texts.empty() || bytes + queue_.front().size() <= max_bytes)) {
        bytes += queue_.front().size();
        batch.texts.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    next_seq_ += batch.texts.size();
    return batch;
}

void ChannelQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
}

bool ChannelQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace orvane::desktop::host
