#include "desktop/src/signin/login_timing.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::signin {
namespace {

using namespace std::chrono_literals;

api::Device device(std::uint64_t interval, std::uint64_t expires_in) {
    api::Device d;
    d.interval = interval;
    d.expires_in = expires_in;
    return d;
}

TEST(LoginTiming, TheServersIntervalIsClampedToFiveToSixtySeconds) {
    const std::pair<std::uint64_t, std::chrono::seconds> cases[] = {
        {0, 5s}, {3, 5s}, {5, 5s}, {6, 6s}, {60, 60s}, {61, 60s}, {1000, 60s}, {UINT64_MAX, 60s}};
    for (auto [received, interval] : cases)
        EXPECT_EQ(clamp_poll_interval(received), interval) << received;
}

TEST(LoginTiming, PollsComeDueAndExpire) {
    const TimePoint t0{100h};
    auto login = start_pending_login(device(6, 900), t0);
    EXPECT_EQ(login.interval, 6s);
    EXPECT_EQ(login.deadline, t0 + 600s);  // the lifetime is cut to 600 s
    EXPECT_EQ(poll_time(login, t0), PollTime::early);
    EXPECT_EQ(poll_time(login, t0 + 5999ms), PollTime::early);
    EXPECT_EQ(poll_time(login, t0 + 6s), PollTime::due);
    EXPECT_EQ(poll_time(login, t0 + 599s), PollTime::due);
    EXPECT_EQ(poll_time(login, t0 + 600s), PollTime::expired);

    wait_again(login, t0 + 10s);
    EXPECT_EQ(login.next_poll, t0 + 16s);
    slow_down(login, t0 + 20s);
    EXPECT_EQ(login.interval, 11s);
    EXPECT_EQ(login.next_poll, t0 + 31s);

    auto at_once = start_pending_login(device(60, 0), t0);
    EXPECT_EQ(poll_time(at_once, t0), PollTime::expired);  // a lifetime of 0: expired at the first poll
    auto long_lived = start_pending_login(device(0, UINT64_MAX), t0);
    EXPECT_EQ(long_lived.deadline, t0 + 600s);
}

TEST(LoginTiming, SlowDownsGrowPastSixtySeconds) {
    auto login = start_pending_login(device(1000, 600), TimePoint{});
    slow_down(login, TimePoint{});
    slow_down(login, TimePoint{});
    EXPECT_EQ(login.interval, 70s);
}

}  // namespace
}  // namespace orvane::desktop::signin
