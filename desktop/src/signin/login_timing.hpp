// The pace of a device sign-in: how often the page may poll, when the code expires, and how
// the server's answers move the next poll. Pure arithmetic on monotonic time points, so the
// commands read the clock and tests choose it.
#pragma once
#include "desktop/src/shell/pending_login.hpp"

#include <chrono>
#include <cstdint>

namespace orvane::desktop::signin {

using TimePoint = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kMinPollInterval{5};
inline constexpr std::chrono::seconds kMaxPollInterval{60};
inline constexpr std::chrono::seconds kMaxCodeLifetime{600};
inline constexpr std::chrono::seconds kSlowDownStep{5};

// The server's interval made usable: 0 to 5 give 5, 6 to 60 stay, larger values give 60.
std::chrono::seconds clamp_poll_interval(std::uint64_t received);

// A login that starts at `now`: first poll after the clamped interval, expired after the
// server's lifetime of the code or 600 s, whichever is shorter.
PendingLogin start_pending_login(api::Device device, TimePoint now);

enum class PollTime {
    expired,  // at or after the deadline
    early,    // before the next poll is due: ask nothing, answer waiting
    due,      // ask the server
};
PollTime poll_time(const PendingLogin& login, TimePoint now);

// The server said "pending": the next poll comes a whole interval after `now`.
void wait_again(PendingLogin& login, TimePoint now);
// The server said "slow down": the interval grows by 5 s (past 60 s too), then as above.
void slow_down(PendingLogin& login, TimePoint now);

}  // namespace orvane::desktop::signin
