// The pointer rows through the dispatcher, as the page calls them: the coordinates read from
// the argument object, the calling window as the main one, and the answers' JSON.
#include "desktop/src/system/pointer_commands.hpp"

#include "desktop/testing/context_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::system {
namespace {

using host::Json;
using Log = std::vector<std::string>;

// Sends commands by name through the pointer table and compares the reply as plain text. Each test
// gets a new fixture, so focus, logs and queued dialog answers start fresh; within one test they
// carry over between calls.
class PointerCommands : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture_.windows.create_window({.label = "main", .title = "Orvane Veltra"}));
        ASSERT_TRUE(fixture_.windows.focus("main"));
        // Left monitor, then the primary one; the main window's client area at (100, 100).
        fixture_.pointer.set_monitors({{-800, 0, 800, 1000}, {0, 0, 800, 1000}});
        fixture_.pointer.set_origin("main", {100, 100});
    }
    // An error reply gets the "error: " prefix and a value stays raw JSON text, so `null` and
    // `true` are compared as strings. The default empty object serves the commands that take no
    // arguments.
    std::string call(std::string name, Json args = Json::object()) {
        auto reply = fixture_.invoke(pointer_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }

    commands::fake::ContextFixture fixture_;
};

TEST_F(PointerCommands, CoordinatesAreSigned32BitWholeNumbersReadXFirst) {
    const std::string bad = "error: command move_pointer invalid type for key ";
    // The third row breaks both keys, and the error names only x, which shows the reading order.
    // The last y is 2147483647 + 1, the first whole number too large for a signed 32-bit field.
    const std::pair<Json, std::string> refused[] = {
        {{{"y", 10}}, "error: command move_pointer missing required key x"},
        {{{"x", 10}}, "error: command move_pointer missing required key y"},
        {{{"x", 1.5}, {"y", "z"}}, bad + "x: invalid type: floating point `1.5`, expected i32"},
        {{{"x", 10}, {"y", 2147483648ll}}, bad + "y: invalid value: integer `2147483648`, expected i32"},
    };
    for (const auto& [args, text] : refused)
        EXPECT_EQ(call("move_pointer", args), text) << args.dump();
    EXPECT_EQ(fixture_.pointer.log(), Log{}) << "nothing moves on a refused argument";

    // x = -100 lies on the left monitor, which spans -800 to -1, so a negative coordinate is
    // accepted; -100000 is left of both monitors.
    EXPECT_EQ(call("move_pointer", {{"x", -100}, {"y", 10}}), "null");
    EXPECT_EQ(fixture_.pointer.position(), (host::ScreenPoint{-100, 10}));
    EXPECT_EQ(call("move_pointer", {{"x", -100000}, {"y", 10}}),
              "error: Укажите координаты в пределах подключённого экрана");
}

TEST_F(PointerCommands, AClickAnswersWhetherItHappened) {
    // Each box uses up one answer: 0 confirms the first click, 1 declines the second. So the log
    // holds a move and a click for 20,30 and nothing for 40,50.
    fixture_.dialogs.answer_buttons({0, 1});
    EXPECT_EQ(call("click_pointer", {{"x", 20}, {"y", 30}}), "true");
    EXPECT_EQ(call("click_pointer", {{"x", 40}, {"y", 50}}), "false");
    EXPECT_EQ(fixture_.pointer.log(), (Log{"move 20,30", "click"}));
    auto boxes = fixture_.dialogs.message_requests();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Один щелчок левой кнопкой в точке 40, 50.");

    ASSERT_TRUE(fixture_.windows.create_window({.label = "other", .title = "Другое"}));
    ASSERT_TRUE(fixture_.windows.focus("other"));
    EXPECT_EQ(call("click_pointer", {{"x", 20}, {"y", 30}}), "error: Переключитесь на активное окно Veltra");
    EXPECT_EQ(fixture_.dialogs.message_requests().size(), 2u) << "no box while Veltra is not in front";
}

TEST_F(PointerCommands, AvailabilityChecksOnThisPlatform) {
    EXPECT_EQ(call("pointer_click_available"), "true");
    EXPECT_EQ(call("voice_typing_available"), "false");
    // A session where the pointer service cannot work (Wayland): the click is not offered.
    fixture_.pointer.refuse_session();
    EXPECT_EQ(call("pointer_click_available"), "false");
}

TEST_F(PointerCommands, VoiceTypingSendsNoKey) {
    EXPECT_EQ(call("start_voice_typing"), "error: Windows не открыла диктовку. Нажмите Win+H в поле ввода");
    fixture_.pointer.hold(host::HeldKey::control);
    EXPECT_EQ(call("start_voice_typing"), "error: Отпустите клавиши и снова нажмите кнопку диктовки");
    // The log covers both calls above. Entries beginning with "key " are the held-key queries, so
    // a move or a click would fail here.
    for (const auto& entry : fixture_.pointer.log())
        EXPECT_TRUE(entry.starts_with("key ")) << entry;
}

}  // namespace
}  // namespace orvane::desktop::system
