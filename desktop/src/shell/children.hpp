// The child processes that commands have started and that still run (git, ssh, npm, tools).
// A command registers each child for as long as it runs; when the window closes, the exit
// path kills every registered process group, so nothing a command started outlives the
// program. The daemon, started detached, is never registered.
#pragma once
#include "core/result.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

namespace orvane::desktop::shell {

class ChildRegistry {
public:
    // Keeps the registration while it lives.
    class Entry {
    public:
        Entry(Entry&& other) noexcept : registry_(std::exchange(other.registry_, nullptr)), pid_(other.pid_) {}
        Entry& operator=(Entry&&) = delete;
        ~Entry() {
            if (registry_)
                registry_->remove(pid_);
        }

    private:
        friend class ChildRegistry;
        Entry(ChildRegistry* registry, int pid) noexcept : registry_(registry), pid_(pid) {}
        ChildRegistry* registry_;
        int pid_;
    };

    // Registers the process group led by `pid` (a platform::Child leads its own group).
    [[nodiscard]] Entry add(int pid);
    // Starts `command` and runs it to its end with its group registered meanwhile.
    Result<platform::ProcessResult> run(const platform::Command& command);
    // `run` for code that takes a runner: the library's worktree calls and `workspace::finish_git`.
    platform::RunToEnd runner() {
        return [this](const platform::Command& command) { return run(command); };
    }
    // SIGKILL to every registered group; later registrations are killed at once. Answers once
    // no process of those groups still runs, or at `limit`: the exit path removes what they
    // were writing right after.
    void kill_all(std::chrono::milliseconds limit = std::chrono::seconds(3)) noexcept;
    std::size_t size() const;

private:
    void remove(int pid);
    mutable std::mutex mutex_;
    std::multiset<int> pids_;
    bool closing_ = false;
};

}  // namespace orvane::desktop::shell
