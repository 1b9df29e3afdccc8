/*
 * Exercises the pointer move, the confirmed click and the start of voice typing against fake
 * windows, a fake pointer and fake dialogs, with no dispatcher in between. The pointer fake logs
 * what it is asked to do, and comparing that log as a whole catches an extra or missing step as
 * well as a wrong one. Dialog answers are queued before the calls that use them and taken in
 * order. Focus and log entries carry over from one step of a test to the next.
 */
#include "desktop/src/system/pointer.hpp"

#include "desktop/testing/fakes.hpp"
#include "desktop/testing/pointer_fake.hpp"
#include "desktop/src/system/voice_typing.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace orvane::desktop::system {
namespace {

using host::HeldKey;
using Log = std::vector<std::string>;

// A dialog service that runs a hook while the box is open, then presses a button.
class HookedDialogs : public host::fake::FakeDialogs {
public:
    std::function<void()> hook;
    void message_box(host::MessageBoxRequest request, ButtonAnswer done) override {
        // Runs before the base class answers, so whatever the hook changes, such as focus, is in
        // place when the job gets the button and checks again. An unset hook is skipped because
        // calling an empty std::function throws.
        if (hook)
            hook();
        FakeDialogs::message_box(std::move(request), std::move(done));
    }
};

// A dialog service whose box goes away without an answer.
class VanishingDialogs : public host::fake::FakeDialogs {
public:
    // Drops the callback without calling it, so the waiting job gets no answer at all. A dismissed
    // box is different: it does answer, with nullopt.
    void message_box(host::MessageBoxRequest, ButtonAnswer) override {}
};

class Pointer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(windows_.create_window({.label = "main", .title = "Orvane Veltra"}));
        ASSERT_TRUE(windows_.create_window({.label = "other", .title = "Другое"}));
        ASSERT_TRUE(windows_.focus("main"));
        // Left monitor, then the primary one; the main window's client area at (100, 100).
        pointer_.set_monitors({{-800, 0, 800, 1000}, {0, 0, 800, 1000}});
        pointer_.set_origin("main", {100, 100});
    }
    PointerDesk desk() { return {windows_, pointer_}; }

    host::fake::FakeWindowHost windows_;
    host::fake::FakePointerInput pointer_;
    HookedDialogs dialogs_;
};

TEST_F(Pointer, MovesThroughTheClientAreaOnlyToAPointOnAMonitor) {
    ASSERT_TRUE(move_pointer(desk(), -100, 10));
    EXPECT_EQ(pointer_.position(), (host::ScreenPoint{-100, 10}));
    EXPECT_EQ(pointer_.log(), Log{"move -100,10"});

    // The far edges are outside. The primary monitor starts at 0 and is 800 wide and 1000 high, so
    // its last point is (799, 999), and (800, 10) and (0, 1000) each miss it by one.
    for (auto [x, y] : {std::pair{-100000, 0}, {800, 10}, {0, 1000}})
        EXPECT_EQ(move_pointer(desk(), x, y).error().text, kOutsideMonitors) << x << "," << y;
    ASSERT_TRUE(windows_.focus("other"));
    EXPECT_EQ(move_pointer(desk(), 10, 10).error().text, kSwitchToActiveWindow);
    ASSERT_TRUE(windows_.focus("main"));
    windows_.fail_next("The window loop is not running");
    EXPECT_EQ(move_pointer(desk(), 10, 10).error().text, "The window loop is not running");
    EXPECT_EQ(pointer_.log(), Log{"move -100,10"});

    // A point whose distance from the client area does not fit 32 bits.
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    pointer_.set_monitors({{0, 0, max, 10}});
    pointer_.set_origin("main", {-1000, 0});
    // The point 2147483637 is on the monitor, so the target check lets it through. Its distance
    // from the client area is 2147483637 + 1000 = 2147484637, above the 32-bit maximum 2147483647,
    // and has to be refused rather than wrapped.
    EXPECT_EQ(move_pointer(desk(), max - 10, 0).error().text, "Координата вне экрана");
}

TEST_F(Pointer, ClicksOnceAfterConsentAtThePointShown) {
    dialogs_.answer_buttons({0});
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, -100, 10).value(), true);
    EXPECT_EQ(pointer_.log(), (Log{"move -100,10", "click"}));
    auto boxes = dialogs_.message_requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Разрешить щелчок на рабочем столе");
    EXPECT_EQ(boxes[0].text, "Один щелчок левой кнопкой в точке -100, 10.");
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"Щёлкнуть", "Отмена"}));
    EXPECT_EQ(boxes[0].kind, host::MessageKind::info);
    // The smallest 32-bit value has no positive counterpart in 32 bits, so text built by negating
    // it would overflow.
    EXPECT_EQ(click_confirmation_text(std::numeric_limits<std::int32_t>::min(), 0),
              "Один щелчок левой кнопкой в точке -2147483648, 0.");
}

TEST_F(Pointer, DeclinedOrRefusedClicksSendNothing) {
    // "Отмена" and a dismissed box: false, the pointer stays.
    dialogs_.answer_buttons({1, std::nullopt});
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 10, 10).value(), false);
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 10, 10).value(), false);
    // A point on no monitor: refused before any box.
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, -100000, 10).error().text, kOutsideMonitors);
    EXPECT_EQ(dialogs_.message_requests().size(), 2u);
    // The user switched away while the box was open: the second check refuses.
    dialogs_.hook = [&] { (void)windows_.focus("other"); };
    // The box is confirmed this time, so the refusal cannot be mistaken for a decline.
    dialogs_.answer_buttons({0});
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 10, 10).error().text, kSwitchToActiveWindow);
    EXPECT_EQ(pointer_.log(), Log{});

    VanishingDialogs vanishing;
    ASSERT_TRUE(windows_.focus("main"));
    EXPECT_EQ(click_pointer_job(desk(), vanishing, 10, 10).error().text, "Операция не завершилась");
}

TEST_F(Pointer, APartlyTakenClickReleasesTheButton) {
    dialogs_.answer_buttons({0, 0, 0});
    // Each number is how much of one click the system takes. With 1 the button went down but not
    // up, so a release follows; with 0 nothing was pressed and no release is sent.
    pointer_.click_takes({1, 0});
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 10, 10).error().text, "Windows не приняла щелчок в текущем окне");
    EXPECT_EQ(pointer_.log(), (Log{"move 10,10", "click", "release"}));
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 20, 20).error().text, "Windows не приняла щелчок в текущем окне");
    EXPECT_EQ(pointer_.log(), (Log{"move 10,10", "click", "release", "move 20,20", "click"}));
    pointer_.refuse_moves();
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 30, 30).error().text, "Windows не разрешила переместить указатель");
    // Still five entries: the refused move is not logged, and no click is tried after it.
    EXPECT_EQ(pointer_.log().size(), 5u);
}

TEST_F(Pointer, PointerServiceFailuresPassThrough) {
    pointer_.fail_with(std::string(host::kPointerNeedsX11));
    EXPECT_EQ(move_pointer(desk(), 10, 10).error().text, host::kPointerNeedsX11);
    EXPECT_EQ(click_pointer_job(desk(), dialogs_, 10, 10).error().text, host::kPointerNeedsX11);
    EXPECT_EQ(start_voice_typing(desk()).error().text, host::kPointerNeedsX11);
    EXPECT_TRUE(dialogs_.message_requests().empty());
}

TEST_F(Pointer, VoiceTypingChecksFocusAndKeysThenSendsNothing) {
    EXPECT_EQ(start_voice_typing(desk()).error().text, "Windows не открыла диктовку. Нажмите Win+H в поле ввода");
    EXPECT_EQ(pointer_.log(), (Log{"key 0", "key 1", "key 2", "key 3", "key 4", "key 5"}));

    host::fake::FakePointerInput holding;
    holding.hold(HeldKey::h);
    holding.hold(HeldKey::shift);
    EXPECT_EQ(start_voice_typing({windows_, holding}).error().text,
              "Отпустите клавиши и снова нажмите кнопку диктовки");
    EXPECT_EQ(holding.log(), (Log{"key 0", "key 1", "key 2"}));  // the first key held ends the test

    ASSERT_TRUE(windows_.focus("other"));
    host::fake::FakePointerInput unused;
    // Focus is checked before any key is asked about, so this fake's log stays empty.
    EXPECT_EQ(start_voice_typing({windows_, unused}).error().text, "Переключитесь на окно Veltra");
    EXPECT_TRUE(unused.log().empty());
}

}  // namespace
}  // namespace orvane::desktop::system
