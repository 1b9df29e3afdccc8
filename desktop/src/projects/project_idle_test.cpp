#include "desktop/src/projects/project_idle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>

namespace orvane::desktop::projects {
namespace {

TEST(ProjectIdle, IdleHoldsTheLockOperationsKeepOthersOutUntilTheyEnd) {
    shell::Local local;
    {
        auto idle = ensure_project_idle(local);
        ASSERT_TRUE(idle);
        std::latch tried(1);
        std::atomic<bool> began{false};
        std::thread other([&] {
            tried.count_down();
            began = begin_project_operation(local, GitOperation{}).has_value();
        });
        tried.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(began);  // waits for the held lock
        idle->release();
        other.join();
        EXPECT_TRUE(began);  // its guard ended at once: the slot is idle again
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        auto agent = begin_project_operation(local, AgentOperation{cancel});
        ASSERT_TRUE(agent);
        EXPECT_EQ(ensure_project_idle(local).error().text, "Дождитесь завершения текущей задачи");
        EXPECT_EQ(begin_project_operation(local, TerminalOperation{}).error().text,
                  "Дождитесь завершения текущей задачи");
        EXPECT_EQ(cancel.use_count(), 2);
    }
    EXPECT_EQ(cancel.use_count(), 1);  // the slot let go of the flag
    EXPECT_TRUE(ensure_project_idle(local));
}

TEST(ProjectIdle, AnOperationEndingOnABrokenLockLeavesItBroken) {
    shell::Local local;
    auto guard = begin_project_operation(local, DependenciesOperation{});
    ASSERT_TRUE(guard);
    try {  // the holder fails
        auto held = local.operation.lock();
        throw std::runtime_error("the holder failed");
    } catch (const std::runtime_error&) {
    }
    { auto ending = std::move(*guard); }
    EXPECT_EQ(ensure_project_idle(local).error().text, "Проект занят");
}

}  // namespace
}  // namespace orvane::desktop::projects
