/*
 * Checks on which thread an object from owned_by_loop is destroyed. Each test attaches the queue
 * to its own thread, which thereby plays the loop, and lets a worker drop the last reference.
 * Probe then records where the destructor ran.
 */
#include "window_thread.hpp"
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

using namespace orvane::desktop::host;

namespace {

// Notes the thread its destructor ran on.
struct Probe {
    std::atomic<std::thread::id>* ended;
    ~Probe() { *ended = std::this_thread::get_id(); }
};

// Dispatches ready sources without blocking and returns once none is left, so a drain queued by
// post() runs here.
void run_posted_work() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace

TEST(WindowThread, WhatTheLoopOwnsEndsOnTheLoopWhicheverThreadLetsGoLast) {
    auto thread = std::make_shared<WindowThread>();
    thread->attach();
    std::atomic<std::thread::id> ended{};
    auto held = owned_by_loop(thread, std::make_unique<Probe>(&ended));
    std::thread([last = std::move(held)]() mutable { last.reset(); }).join();
    EXPECT_EQ(ended.load(), std::thread::id{});  // not on the worker: it waits for the loop
    run_posted_work();
    EXPECT_EQ(ended.load(), std::this_thread::get_id());

    // On the loop thread itself it ends at once.
    ended = std::thread::id{};
    owned_by_loop(thread, std::make_unique<Probe>(&ended)).reset();
    EXPECT_EQ(ended.load(), std::this_thread::get_id());
    thread->stop();
}

TEST(WindowThread, WhatTheLoopOwnsEndsWhereItIsLetGoOnceTheLoopHasStopped) {
    auto thread = std::make_shared<WindowThread>();
    thread->attach();
    std::atomic<std::thread::id> ended{};
    auto held = owned_by_loop(thread, std::make_unique<Probe>(&ended));
    // From here post() refuses the task, so the object dies with it on the worker instead of
    // waiting for the loop.
    thread->stop();
    std::thread::id worker;
    std::thread([&worker, last = std::move(held)]() mutable {
        worker = std::this_thread::get_id();
        last.reset();
    }).join();
    EXPECT_EQ(ended.load(), worker);
}
