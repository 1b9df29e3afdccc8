#include "net/event_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::net {
namespace {

using Step = EventLineSplitter::Step;

TEST(EventStreamType, OnlyTheExactLowerCaseTypeInVisibleText) {
    const std::pair<std::optional<std::string_view>, bool> cases[] = {
        {"text/event-stream", true},
        {"text/event-stream; charset=utf-8", true},
        {"TEXT/EVENT-STREAM", false},
        {"application/json", false},
        {"text/event-strea", false},
        {" text/event-stream", false},
        {"text/event-stream\x01", false},
        {"text/event-stream; é", false},
        {std::nullopt, false},
    };
    for (auto [type, is_stream] : cases)
        EXPECT_EQ(is_event_stream_type(type), is_stream) << type.value_or("(none)");
}

TEST(EventField, SplitsNameAndValueAfterTheLineEnding) {
    struct Row {
        std::string_view line;
        bool blank;
        std::string_view name, value;
    };
    const Row rows[] = {
        {"\n", true, "", ""},
        {"\r\n", true, "", ""},
        {"data: x\r\n", false, "data", "x"},
        {"data:x\n", false, "data", "x"},
        {"data:  two\n", false, "data", " two"},
        {"event: a:b\n", false, "event", "a:b"},
        {": comment\n", false, "", "comment"},
        {"data\n", false, "data", ""},
        {" data: x\n", false, " data", "x"},
    };
    for (const auto& row : rows) {
        const EventField field = split_event_field(row.line);
        EXPECT_EQ(field.blank, row.blank) << row.line;
        EXPECT_EQ(field.name, row.name) << row.line;
        EXPECT_EQ(field.value(), row.value) << row.line;
    }
}

// Lines come out whole however the body is cut, and a limit fails before the bytes past it
// are kept.
TEST(EventLineSplitter, JoinsLinesAcrossChunksAndStopsAtALimit) {
    const std::string body = "data: one\r\n\nevent: two\nlast";
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        EventLineSplitter lines({}, [](std::string_view) { return Error{"too large"}; });
        std::vector<std::string> seen;
        const auto keep = [&](std::string_view line) -> Result<Step> {
            seen.emplace_back(line);
            return Step::more;
        };
        ASSERT_TRUE(lines.feed(std::string_view(body).substr(0, cut), keep));
        ASSERT_TRUE(lines.feed(std::string_view(body).substr(cut), keep));
        ASSERT_TRUE(lines.finish(keep));
        EXPECT_EQ(seen, (std::vector<std::string>{"data: one\r\n", "\n", "event: two\n", "last"})) << cut;
    }

    std::string cut_at;
    EventLineSplitter short_lines({.max_line = 4}, [&](std::string_view cut) {
        cut_at = cut;
        return Error{"line too long"};
    });
    const auto ignore = [](std::string_view) -> Result<Step> { return Step::more; };
    EXPECT_TRUE(short_lines.feed("abc\n", ignore));
    EXPECT_EQ(short_lines.feed("abcdefgh", ignore).error().text, "line too long");
    EXPECT_EQ(cut_at, "abcde");

    EventLineSplitter small_total({.max_total = 6}, [](std::string_view) { return Error{"too much"}; });
    EXPECT_TRUE(small_total.feed("ab\ncd", ignore));
    EXPECT_EQ(small_total.feed("\ne", ignore).error().text, "too much");

    EventLineSplitter stopping({}, [](std::string_view) { return Error{"-"}; });
    int calls = 0;
    const auto stop = [&](std::string_view) -> Result<Step> { return ++calls, Step::stop; };
    EXPECT_EQ(stopping.feed("a\nb\n", stop).value(), Step::stop);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace orvane::net
