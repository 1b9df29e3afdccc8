#include "desktop/testing/fakes.hpp"
#include "invocation.hpp"
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::desktop::host;

TEST(Responder, SettlesExactlyOnce) {
    std::vector<std::string> sent;
    {
        Responder responder([&](std::string envelope) { sent.push_back(std::move(envelope)); });
        responder.resolve(42);
        responder.reject("late");
        EXPECT_TRUE(responder.answered());
    }
    EXPECT_EQ(sent, std::vector<std::string>{R"({"ok":true,"value":42})"});
}

TEST(Responder, AnswersWhenDroppedOrReplacedUnanswered) {
    std::vector<std::string> sent;
    auto sink = [&](std::string envelope) { sent.push_back(std::move(envelope)); };
    {
        Responder first(sink);
        Responder moved(std::move(first));  // the moved-from one owes nothing
        Responder other(sink);
        other = std::move(moved);  // `other` was unanswered: it answers now
    }
    const std::string unanswered = R"({"error":"The command ended without an answer","ok":false})";
    EXPECT_EQ(sent, (std::vector<std::string>{unanswered, unanswered}));
}

TEST(Responder, AnswersAResult) {
    auto call = fake::make_call("x", Json::object());
    call.call.responder.answer(Result<Json>(fail("Проект занят")));
    ASSERT_TRUE(call.log->only());
    EXPECT_EQ(call.log->only()->error, "Проект занят");
}

TEST(Invocation, OpensChannelsPassedAsArguments) {
    auto fake = fake::make_call("ask", {{"stream", fake::channel_arg(4)}, {"role", "coder"}});
    auto stream = fake.call.channel("stream");
    ASSERT_TRUE(stream);
    ASSERT_TRUE((*stream)->send("привет"));
    EXPECT_EQ(fake.channel(4)->messages(), std::vector<Json>{"привет"});

    EXPECT_EQ(fake.call.channel("sources").error().text, "command ask missing required key sources");
    EXPECT_EQ(fake.call.channel("role").error().text, "command ask invalid type for key role: expected a channel");

    fake.channel(4)->close();
    EXPECT_EQ((*stream)->send("x").error().text, "channel closed");
    EXPECT_TRUE((*stream)->closed());
}
