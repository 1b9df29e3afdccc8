#include "desktop/src/signin/login_timing.hpp"

#include <algorithm>

namespace orvane::desktop::signin {

std::chrono::seconds clamp_poll_interval(std::uint64_t received) {
    if (received < 6)
        return kMinPollInterval;
    return std::chrono::seconds(std::min<std::uint64_t>(received, kMaxPollInterval.count()));
}

PendingLogin start_pending_login(api::Device device, TimePoint now) {
    PendingLogin login;
    login.interval = clamp_poll_interval(device.interval);
    login.next_poll = now + login.interval;
    login.deadline = now + std::chrono::seconds(std::min<std::uint64_t>(device.expires_in, kMaxCodeLifetime.count()));
    login.device = std::move(device);
    return login;
}

PollTime poll_time(const PendingLogin& login, TimePoint now) {
    if (now >= login.deadline)
        return PollTime::expired;
    if (now < login.next_poll)
        return PollTime::early;
    return PollTime::due;
}

void wait_again(PendingLogin& login, TimePoint now) { login.next_poll = now + login.interval; }

void slow_down(PendingLogin& login, TimePoint now) {
    login.interval += kSlowDownStep;
    wait_again(login, now);
}

}  // namespace orvane::desktop::signin
