// Carries a chat answer's text to the page's `stream` channel without one message per
// fragment: fragments are gathered and sent together at most once every 17 ms (about one
// frame at 60 Hz, so the page redraws no more often than it can show), and `flush` sends the
// rest once the answer is complete. There is no timer: text goes out only when a fragment
// arrives 17 ms or more after the last send, or at the flush. Time comes from the injected
// monotonic clock.
//
// The page keeps the channel until the answer arrives; it goes away only with the page
// (reload, navigation, window closed). Every fragment therefore first checks that the
// channel is still open and otherwise fails with the channel's error, which ends the answer's
// reading and drops the connection to the cloud at once instead of reading on for nothing.
#pragma once
#include "api/event_stream.hpp"
#include "core/result.hpp"
#include "desktop/host/invocation.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::desktop::chat {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::milliseconds kStreamInterval{17};

class StreamThrottle {
public:
    // The creation time counts as the last send, so nothing goes out in the first 17 ms.
    StreamThrottle(host::ChannelPtr stream, Clock now);

    // One fragment (possibly empty). The error is the channel's: closed, or a failed send
    // (whose text is then lost; the last send time stays).
    Result<void> take(std::string_view fragment);
    // Sends whatever is pending, however recent the last send; nothing when nothing is.
    Result<void> flush();
    // `take` as the answer readers' delta hook; the throttle must outlive the reading.
    api::DeltaHook hook();

private:
    Result<void> send_pending();

    host::ChannelPtr stream_;
    Clock now_;
    std::string pending_;
    std::chrono::steady_clock::time_point last_send_;
};

}  // namespace orvane::desktop::chat
