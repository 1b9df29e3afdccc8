// The demo's commands run against the recording fakes, the way command modules are tested
// without a screen.
#include "desktop/host/demo/demo_commands.hpp"
#include "desktop/testing/fakes.hpp"
#include <gtest/gtest.h>
#include <thread>

using namespace orvane;
using namespace orvane::desktop::host;

namespace {

class DemoCommands : public ::testing::Test {
protected:
    // Hands the call to the handler and waits until it has answered.
    std::optional<fake::Reply> call(fake::FakeCall& fake) {
        // The handler returns true when it takes the name; the answer itself arrives later through
        // the log.
        EXPECT_TRUE(handler(fake.call));
        // The reply may come from a runtime thread, so the log is polled: 15000 rounds of 2 ms put
        // the ceiling at about 30 s. A reply ends the wait at once.
        for (int i = 0; i < 15000 && fake.log->replies().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return fake.log->only();
    }

    Runtime runtime{{.async_threads = 1, .blocking_threads = 2}};
    fake::FakeWindowHost host;
    fake::FakeDialogs dialogs;
    // Declared last because members are initialised in order and the handler is built from the
    // runtime, host and dialogs above it. It is also destroyed before them.
    CommandHandler handler = demo::demo_commands(runtime, host, dialogs);
};

}  // namespace

TEST_F(DemoCommands, StreamsThroughTheChannelThenAnswers) {
    auto fake = fake::make_call("count", {{"to", 1000}, {"numbers", fake::channel_arg(1)}});
    EXPECT_EQ(call(fake)->value, 1000);
    auto messages = fake.channel(1)->messages();
    ASSERT_EQ(messages.size(), 1000u);
    // With `to` at 1000 the channel carries 0 to 999 in order, and the answer is the count. The
    // size is asserted first, and the first wrong message ends the test.
    for (std::size_t i = 0; i < messages.size(); ++i)
        ASSERT_EQ(messages[i], i);
}

TEST_F(DemoCommands, StopsWhenThePageSideIsGone) {
    auto fake = fake::make_call("count", {{"to", 10}, {"numbers", fake::channel_arg(1)}});
    // Closed before the call, so the outcome doesn't hang on how far the count has got.
    fake.channel(1)->close();
    EXPECT_EQ(call(fake)->error, "channel closed");
}

TEST_F(DemoCommands, AsksThroughTheDialogService) {
    // The answers are used up in order: the first call gets 0 back as its value, the second gets a
    // dismissal, which reaches the page as JSON null.
    dialogs.answer_buttons({0, std::nullopt});
    auto yes = fake::make_call("ask", {{"text", "Продолжить?"}});
    EXPECT_EQ(call(yes)->value, 0);
    auto dismissed = fake::make_call("ask", {{"text", "Ещё раз?"}});
    EXPECT_EQ(call(dismissed)->value, nullptr);
    auto asked = dialogs.message_requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Продолжить?");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Да", "Нет"}));
}

TEST_F(DemoCommands, EmitsEventsToTheMainWindow) {
    // The window comes first, because the event is expected under its label, "main".
    ASSERT_TRUE(host.create_window(demo::demo_window()));
    auto fake = fake::make_call("offer_download", {{"address", "https://example.org/a.zip"}});
    EXPECT_EQ(call(fake)->value, nullptr);
    auto events = host.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, "main");
    EXPECT_EQ(events[0].name, "browser-download");
    EXPECT_EQ(events[0].payload, "https://example.org/a.zip");
}

TEST_F(DemoCommands, LeavesUnknownNamesToTheHost) {
    auto fake = fake::make_call("Echo", {{"text", "x"}});
    // The handler is called directly: `call` would expect true and then wait for a reply that a
    // declined name never gets.
    EXPECT_FALSE(handler(fake.call));
    EXPECT_TRUE(fake.log->replies().empty());
}

TEST(FakeDialogs, FileAndFolderDialogsShareOneAnswerQueue) {
    fake::FakeDialogs dialogs;
    dialogs.answer_paths({"/picked/folder", "/picked/file.txt"});
    EXPECT_EQ(wait_open_folder(dialogs, {.title = "Папка проекта"}).value(), std::filesystem::path("/picked/folder"));
    EXPECT_EQ(wait_open_file(dialogs, {.title = "Файл"}).value(), std::filesystem::path("/picked/file.txt"));
    // An empty queue is a success holding no path, not an error.
    EXPECT_EQ(wait_open_folder(dialogs, {.title = "Ещё"}).value(), std::nullopt);  // nothing scripted: cancelled
    auto folders = dialogs.folder_requests();
    // Answers are shared but requests are kept by kind, the cancelled folder request included.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].title, "Папка проекта");
    EXPECT_EQ(dialogs.open_requests().size(), 1u);
}
