#include "desktop/src/shell/automation.hpp"

#include <algorithm>
#include <gtest/gtest.h>

using namespace orvane::desktop::shell;

// A connection's read buffer hands out its first line and keeps the rest, unread; after a
// large request it no longer holds that request's storage.
TEST(AutomationReadBuffer, HandsOutTheLineAndKeepsOnlyWhatIsUnread) {
    const std::string large(10u << 20, 'a');
    struct Case {
        const char* name;
        std::string received;
        std::string line;
        std::string unread;
    };
    const Case cases[] = {
        {"a small request", "{\"id\":1}\n", "{\"id\":1}", ""},
        {"a small request and the start of the next", "{\"id\":1}\n{\"id\"", "{\"id\":1}", "{\"id\""},
        {"a request of 10 MiB", large + "\n", large, ""},
        {"a request of 10 MiB and a small one", large + "\n{\"id\":2}\n", large, "{\"id\":2}\n"},
        {"a small request and one of 10 MiB", "{\"id\":1}\n" + large, "{\"id\":1}", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.received;
        EXPECT_EQ(take_request_line(buffer, c.line.size() + 1), c.line);
        EXPECT_EQ(buffer, c.unread);
        EXPECT_LE(buffer.capacity(), std::max(kKeptReadBytes, c.unread.size()));
    }
}
