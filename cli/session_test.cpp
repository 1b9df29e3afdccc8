/*
 * Checks the parts of the session that need no terminal or server: how a typed line is classified
 * and which messages survive when the history is shortened.
 */
#include "cli/session.hpp"

#include <gtest/gtest.h>

namespace orvane::cli {
namespace {

using Kind = SessionLine::Kind;

// The cases fix the edges of matching: surrounding white space, including the wide space U+3000,
// is ignored, letter case counts, and a command followed by other words is sent. Only the plan
// command takes a task, and its extra spaces are kept.
TEST(SessionLine, SlashCommandsAndTextToSend) {
    const std::string plan(kPlanPrefix);
    struct Case {
        std::string line;
        Kind kind;
        std::string text;
    } cases[] = {
        {"", Kind::nothing, ""},
        {" \t\u3000 \r", Kind::nothing, ""},
        {"/выход", Kind::exit, ""},
        {"  /exit  ", Kind::exit, ""},
        {"/выход сейчас", Kind::send, "/выход сейчас"},
        {"/справка", Kind::help, ""},
        {"/help\r", Kind::help, ""},
        {"/сжать", Kind::compact, ""},
        {"/compact", Kind::compact, ""},
        {"/plan", Kind::plan_hint, ""},
        {"/план   ", Kind::plan_hint, ""},
        {"/plan   fix", Kind::send, plan + "  fix"},
        {"/план почини сборку", Kind::send, plan + "почини сборку"},
        {"/PLAN fix", Kind::send, "/PLAN fix"},
        {"/unknown", Kind::send, "/unknown"},
        {"  вопрос  ", Kind::send, "вопрос"},
    };
    for (const auto& c : cases) {
        auto line = classify_session_line(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.text, c.text) << c.line;
    }
}

// Numbers the messages from 1, so the contents show which ones were removed.
std::vector<api::Message> numbered(int count) {
    std::vector<api::Message> history;
    for (int i = 1; i <= count; ++i)
        history.push_back({"user", std::to_string(i)});
    return history;
}

std::string contents(const std::vector<api::Message>& history) {
    std::string out;
    for (const auto& m : history)
        out += m.content + " ";
    return out;
}

// Each limit is tested from both sides: one message below it nothing changes, at the limit the
// middle goes.
TEST(SessionHistory, CompactingAndTrimmingKeepTheEnds) {
    auto eight = numbered(8);
    compact_history(eight);
    EXPECT_EQ(eight.size(), 8u);
    auto nine = numbered(9);
    compact_history(nine);
    // Nine messages lose only the third: the first 2 and last 6 remain.
    EXPECT_EQ(contents(nine), "1 2 4 5 6 7 8 9 ");

    auto sixty_three = numbered(63);
    trim_history(sixty_three);
    EXPECT_EQ(sixty_three.size(), 63u);
    auto sixty_four = numbered(64);
    trim_history(sixty_four);
    // Of 64 messages, 3 to 48 are removed, which leaves 2 plus 16.
    EXPECT_EQ(contents(sixty_four), "1 2 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 ");
}

}  // namespace
}  // namespace orvane::cli
