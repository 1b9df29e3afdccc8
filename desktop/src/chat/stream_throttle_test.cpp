/*
 * Drives the throttle with a hand-set clock and compares the JSON texts that reach a recording
 * channel. A table of timed steps covers the interval, the final flush and failed sends; a
 * separate test closes the channel between two fragments. No step waits for real time.
 */
#include "desktop/src/chat/stream_throttle.hpp"

#include "desktop/testing/fakes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace orvane::desktop::chat {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// A page channel whose sends listed in `failing` (counted from 1) fail.
class FlakyChannel : public host::fake::RecordingChannel {
public:
    explicit FlakyChannel(std::set<int> failing) : failing_(std::move(failing)) {}
    Result<void> send_json_text(std::string json_text) override {
        // The count goes up before the lookup, so {1} fails the first send. A failed send is not
        // handed to the recording base and so does not count among the received messages.
        if (failing_.contains(++sends_))
            return fail("send failed");
        return RecordingChannel::send_json_text(std::move(json_text));
    }

private:
    std::set<int> failing_;
    int sends_ = 0;
};

struct Step {
    int ms;                               // the clock's reading, from the throttle's creation
    std::optional<std::string> fragment;  // none: the final flush
    std::string error = {};               // what the step answers; empty: success
};

TEST(StreamThrottle, SendsWhatGatheredAtMostEverySeventeenMilliseconds) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<std::string> sent;  // the messages as the page receives them
        std::set<int> failing_sends = {};
    };
    // In the first case 5, 10 and 15 ms are under 17, so "d" at 20 sends "abcd"; the next send is
    // due from 37, so "h" at 40 sends "efgh" and the flush brings "i". In the failed send case the
    // last send stays at 0, so "b" goes out at 18 although a send was tried at 17.
    const Case cases[] = {
        {"a fragment every 5 ms",
         {{5, "a"},
          {10, "b"},
          {15, "c"},
          {20, "d"},
          {25, "e"},
          {30, "f"},
          {35, "g"},
          {40, "h"},
          {45, "i"},
          {45, std::nullopt}},
         {R"("abcd")", R"("efgh")", R"("i")"}},
        {"one fragment in the first 17 ms waits for the flush", {{16, "Привет"}, {16, std::nullopt}}, {R"("Привет")"}},
        {"exactly 17 ms sends", {{17, "a"}, {33, "b"}, {34, "c"}, {40, std::nullopt}}, {R"("a")", R"("bc")"}},
        {"an empty fragment after 17 ms sends an empty text", {{17, ""}, {18, std::nullopt}}, {R"("")"}},
        {"a flush with nothing pending sends nothing", {{20, "a\n\"b\""}, {21, std::nullopt}}, {R"("a\n\"b\"")"}},
        {"no fragment at all", {{50, std::nullopt}}, {}},
        {"a clock reading before the last send counts as no time", {{-5, "a"}, {16, "b"}, {17, "c"}}, {R"("abc")"}},
        {"a failed send loses its text and keeps the last send",
         {{17, "a", "send failed"}, {18, "b"}, {19, "c"}, {19, std::nullopt}},
         {R"("b")", R"("c")"},
         {1}},
        {"a failed flush", {{5, "a"}, {6, std::nullopt, "send failed"}}, {}, {1}},
    };
    for (const auto& c : cases) {
        auto channel = std::make_shared<FlakyChannel>(c.failing_sends);
        // Starting at one hour leaves room for the step at -5 ms to read earlier than the
        // throttle's creation.
        const TimePoint start{1h};
        TimePoint now = start;
        // The clock captures `now` by reference, so setting it before each step is what moves the
        // throttle's time.
        StreamThrottle throttle(channel, [&] { return now; });
        for (const auto& step : c.steps) {
            now = start + std::chrono::milliseconds(step.ms);
            auto result = step.fragment ? throttle.take(*step.fragment) : throttle.flush();
            EXPECT_EQ(result ? "" : result.error().text, step.error) << c.name << " at " << step.ms << " ms";
        }
        EXPECT_EQ(channel->texts(), c.sent) << c.name;
    }
}

TEST(StreamThrottle, AClosedChannelEndsTheReadingAtTheNextFragment) {
    auto channel = std::make_shared<host::fake::RecordingChannel>();
    auto now = TimePoint{};
    StreamThrottle throttle(channel, [&] { return now; });
    auto hook = throttle.hook();
    ASSERT_TRUE(hook("a"));
    // The first fragment was accepted but is still pending, as no time has passed. The second must
    // fail although no send is due, because `take` checks the channel before the interval; "a" is
    // never sent.
    channel->close();
    auto closed = hook("b");  // well within 17 ms of the last send
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().text, "channel closed");
    EXPECT_TRUE(channel->texts().empty());
}

}  // namespace
}  // namespace orvane::desktop::chat
