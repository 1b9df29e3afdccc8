/*
 * Gathers answer fragments in one buffer and writes them to the channel as a single JSON string.
 * `take` appends and sends once the interval has passed, `flush` sends without looking at the
 * clock; both go through `send_pending`, which alone empties the buffer.
 */
#include "desktop/src/chat/stream_throttle.hpp"

#include "core/json_writer.hpp"
#include "desktop/host/channel_queue.hpp"

namespace orvane::desktop::chat {

StreamThrottle::StreamThrottle(host::ChannelPtr stream, Clock now)
    : stream_(std::move(stream)), now_(std::move(now)), last_send_(now_()) {}

Result<void> StreamThrottle::take(std::string_view fragment) {
    if (stream_->closed())
        return fail(std::string(host::kChannelClosed));
    pending_.append(fragment);
    const auto now = now_();
    if (now < last_send_ + kStreamInterval)
        return {};  // a clock reading before the last send counts as 0
    return send_pending();
}

Result<void> StreamThrottle::flush() {
    if (pending_.empty())
        return {};
    return send_pending();
}

api::DeltaHook StreamThrottle::hook() {
    return [this](std::string_view fragment) { return take(fragment); };
}

Result<void> StreamThrottle::send_pending() {
    std::string message;
    message.reserve(pending_.size() + 2);
    core::json::write_string(message, pending_);
    pending_.clear();
    if (auto sent = stream_->send_json_text(std::move(message)); !sent)
        return sent;
    // Read again after the send, so time spent sending does not count toward the next interval.
    last_send_ = now_();
    return {};
}

}  // namespace orvane::desktop::chat
