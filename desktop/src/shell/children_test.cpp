// The exit path's registry: whatever a command still runs when the window closes is killed
// with its whole group, and a child started after that does not live on.
#include "desktop/src/shell/children.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>

namespace orvane::desktop::shell {
namespace {

namespace fs = std::filesystem;

// Running: exists and is not a zombie waiting for a parent that may never reap it.
bool alive(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return stat >> pid_field >> name >> state && state != "Z";
}

platform::Command shell_line(const std::string& line) {
    return {.program = "/bin/sh", .args = {"-c", line}, .timeout = std::chrono::seconds(60), .new_session = true};
}

TEST(ChildRegistry, ExitKillsEveryRunningGroupAndLaterStarts) {
    test::TempFolder temp("orvane-children-");
    const fs::path pid_file = temp / "pid";
    ChildRegistry children;
    // A child that leaves a grandchild in its group, as ssh or npm would.
    auto running = std::async(std::launch::async, [&] {
        return children.run(shell_line("sleep 60 & echo $! > '" + pid_file.string() + "'; wait"));
    });
    for (int i = 0; i < 500 && (children.size() == 0 || !fs::exists(pid_file) || fs::file_size(pid_file) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(children.size(), 1u);
    int grandchild = 0;
    std::ifstream(pid_file) >> grandchild;
    ASSERT_GT(grandchild, 0);

    children.kill_all();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto ended = running.get();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit.signal, SIGKILL);
    for (int i = 0; i < 500 && alive(grandchild); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive(grandchild)) << "the grandchild went with the group";
    EXPECT_EQ(children.size(), 0u);

    auto late = children.run(shell_line("sleep 60"));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->exit.signal, SIGKILL) << "a start after the exit began is killed at once";
    EXPECT_EQ(children.size(), 0u);
}

TEST(ChildRegistry, ExitAnswersOnceNoProcessOfTheKilledGroupsStillRuns) {
    // The exit path removes the temporary files the children wrote right after this answers,
    // so none of them may still be at work then.
    test::TempFolder temp("orvane-children-");
    const fs::path pid_file = temp / "pids";
    ChildRegistry children;
    auto running = std::async(std::launch::async, [&] {
        return children.run(shell_line("for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do sleep 60 & echo $! >> '" +
                                       pid_file.string() + "'; done; echo >> '" + pid_file.string() + "'; wait"));
    });
    std::vector<int> grandchildren;
    for (int i = 0; i < 1000 && grandchildren.size() < 16; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        grandchildren.clear();
        std::ifstream pids(pid_file);
        for (int pid; pids >> pid;)
            grandchildren.push_back(pid);
    }
    ASSERT_EQ(grandchildren.size(), 16u);

    children.kill_all();
    for (int pid : grandchildren)
        EXPECT_FALSE(alive(pid)) << pid << " still runs after the exit path's kill answered";
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace orvane::desktop::shell
