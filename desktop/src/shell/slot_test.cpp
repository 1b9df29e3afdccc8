#include "desktop/src/shell/local.hpp"

#include <gtest/gtest.h>
#include <latch>
#include <stdexcept>
#include <thread>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::shell;

namespace {

// Takes the slot and leaves by an exception, as a failed holder does.
template <class T>
void fail_while_holding(Slot<T>& slot) {
    try {
        auto guard = slot.lock();
        ASSERT_TRUE(guard);
        throw std::runtime_error("the holder failed");
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

TEST(Slot, ASecondHolderWaitsForTheFirst) {
    Slot<int> slot("busy");
    auto first = slot.lock();
    ASSERT_TRUE(first);
    std::latch started(1);
    std::atomic<bool> got{false};
    std::thread second([&] {
        started.count_down();
        auto guard = slot.lock();
        got = guard.has_value() && **guard == 7;
    });
    started.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got);
    **first = 7;
    first->release();
    second.join();
    EXPECT_TRUE(got);
}

TEST(Slot, AnExceptionBreaksItForGoodAReturnedErrorDoesNot) {
    Slot<int> slot("Проект занят");
    {
        auto guard = slot.lock();
        ASSERT_TRUE(guard);
        Result<void> error = fail("an ordinary error");
        EXPECT_FALSE(error);
    }
    EXPECT_TRUE(slot.lock());
    fail_while_holding(slot);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(slot.lock().error().text, "Проект занят");
}

TEST(Slot, AGuardTakenDuringUnwindingIsNotBrokenByThatUnwinding) {
    // A guard released while an older exception unwinds, but taken during it, is ordinary.
    Slot<int> slot("busy");
    struct TakesOnDestroy {
        Slot<int>& slot;
        ~TakesOnDestroy() { (void)slot.lock(); }
    };
    try {
        TakesOnDestroy taker{slot};
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(slot.lock());
}

TEST(Local, EachSlotAnswersItsOwnSentenceWhenBroken) {
    Local local;
    auto check = [](auto& slot, std::string_view text) {
        fail_while_holding(slot);
        EXPECT_EQ(slot.lock().error().text, text);
    };
    check(local.tasks, "Задачи проекта заняты");
    check(local.project, "Папка проекта занята");
    check(local.login, "Подключение занято");
    check(local.operation, "Проект занят");
    check(local.mcp, "Подключение MCP занято");
    check(local.recent_lock, "Список проектов занят");
}

TEST(Local, McpNumbersStartAtOneAndAreNeverReused) {
    Local local;
    EXPECT_EQ(local.next_mcp_number(), 1u);
    EXPECT_EQ(local.next_mcp_number(), 2u);
    EXPECT_EQ(local.mcp_counter.load(), 2u);
}

TEST(PowerLock, ASecondChangeIsRefusedAtOnceUntilTheFirstEnds) {
    Local local;
    {
        auto first = local.power_lock.try_lock();
        ASSERT_TRUE(first);
        EXPECT_EQ(local.power_lock.try_lock().error().text, "Изменение плана питания уже выполняется");
        // The holder may end on another thread.
        std::thread([guard = std::move(*first)] {}).join();
    }
    EXPECT_TRUE(local.power_lock.try_lock());
}
