#include "platform/thread_stack.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>
#include <string>

namespace orvane::platform {
namespace {

std::size_t current_stack_size() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

TEST(RunWithStack, RunsTheBodyOnAStackOfTheAskedSize) {
    std::size_t seen = 0;
    auto ran = run_with_stack(8u << 20, [&] { seen = current_stack_size(); });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(ran->failure);
    EXPECT_GE(seen, 8u << 20);
}

// An exception that leaves the body ends neither the thread's process nor the caller's wait:
// the caller gets it, whatever its type.
TEST(RunWithStack, HandsABodysFatalErrorToTheCaller) {
    auto ran = run_with_stack(1u << 20, [] { throw std::runtime_error("no context"); });
    ASSERT_TRUE(ran);
    ASSERT_TRUE(ran->failure);
    try {
        std::rethrow_exception(ran->failure);
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "no context");
    }
    ran = run_with_stack(1u << 20, [] { throw 7; });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(ran->failure);
}

TEST(RunWithStack, AThreadThatCannotBeMadeIsAnError) {
    auto ran = run_with_stack(~std::size_t(0) >> 1, [] {});
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvane::platform
