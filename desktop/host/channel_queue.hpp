// The back-end half of one channel: a thread-safe queue of message texts, numbered in the
// order they were sent, taken out in batches by the window thread. Closing is final.
#pragma once
#include "core/result.hpp"
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::desktop::host {

inline constexpr std::string_view kChannelClosed = "channel closed";

class ChannelQueue {
public:
    struct Batch {
        std::uint64_t first_seq = 0;
        std::vector<std::string> texts;
    };

    // Queues one message. Answers whether the caller must schedule a flush (the queue was idle),
    // or "channel closed".
    Result<bool> push(std::string text);

    // Takes the oldest messages, at least one and then up to `max_bytes` in all. Empty: none,
    // and the queue is idle again (the next push schedules a flush).
    std::optional<Batch> take(std::size_t max_bytes);

    void close();
    bool closed() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> queue_;
    std::uint64_t next_seq_ = 0;  // seq of queue_.front()
    bool flush_pending_ = false;
    bool closed_ = false;
};

}  // namespace orvane::desktop::host
