#include "runtime.hpp"
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>
#include <future>
#include <set>
#include <stdexcept>

using namespace orvane;
using namespace orvane::desktop::host;

namespace {

template <class T>
Result<T> await_blocking(Runtime& runtime, std::function<Result<T>()> job) {
    return asio::co_spawn(runtime.executor(), runtime.blocking<T>(std::move(job)), asio::use_future).get();
}

}  // namespace

TEST(Runtime, BlockingJobsAnswerTheirResultOrUnfinished) {
    Runtime runtime({.async_threads = 1, .blocking_threads = 2});
    EXPECT_EQ(await_blocking<int>(runtime, [] { return Result<int>(7); }).value(), 7);
    EXPECT_EQ(await_blocking<int>(runtime, [] { return Result<int>(fail("Папка проекта занята")); }).error().text,
              "Папка проекта занята");
    EXPECT_EQ(await_blocking<int>(runtime, []() -> Result<int> { throw std::runtime_error("x"); }).error().text,
              "Операция не завершилась");
    EXPECT_TRUE(await_blocking<void>(runtime, [] { return Result<void>{}; }));
}

TEST(Runtime, BlockingJobsRunOffTheAsyncThreads) {
    Runtime runtime({.async_threads = 1, .blocking_threads = 2});
    auto ids = asio::co_spawn(
                   runtime.executor(),
                   [&]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
                       auto job = [] { return Result<std::thread::id>(std::this_thread::get_id()); };
                       auto job_thread = co_await runtime.blocking<std::thread::id>(job);
                       co_return std::pair{std::this_thread::get_id(), job_thread.value()};
                   }(),
                   asio::use_future)
                   .get();
    EXPECT_NE(ids.first, ids.second);
}

TEST(Runtime, SynchronousCommandsRunInOrderOnOneThread) {
    Runtime runtime;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i)
        runtime.run_sync([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            if (i == 99)
                done.set_value();
        });
    done.get_future().wait();
    EXPECT_EQ(order.size(), 100u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}
