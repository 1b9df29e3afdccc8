/*
 * Keeps the process ids of running children under one mutex, shared by the threads that run
 * commands and the one that closes the program. run holds an Entry while it waits for its child,
 * and kill_all sets a flag that makes add kill later arrivals.
 */
#include "desktop/src/shell/children.hpp"

#include <thread>
#include <vector>

namespace orvane::desktop::shell {

ChildRegistry::Entry ChildRegistry::add(int pid) {
    std::lock_guard lock(mutex_);
    if (closing_)
        platform::kill_process_group(pid);
    pids_.insert(pid);
    return Entry(this, pid);
}

Result<platform::ProcessResult> ChildRegistry::run(const platform::Command& command) {
    auto child = platform::Child::start(command);
    if (!child)
        return std::unexpected(child.error());
    // Declared after the child, so the registration ends before the child object is destroyed.
    const Entry running = add(child->pid());
    return child->communicate();
}

void ChildRegistry::remove(int pid) {
    std::lock_guard lock(mutex_);
    // Erasing by iterator removes one registration; erasing by value would remove every equal pid.
    if (auto it = pids_.find(pid); it != pids_.end())
        pids_.erase(it);
}

void ChildRegistry::kill_all(std::chrono::milliseconds limit) noexcept {
    std::vector<int> killed;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        for (int pid : pids_)
            platform::kill_process_group(pid);
        // Waiting on a copy leaves the mutex free, so finished runs can unregister meanwhile.
        killed.assign(pids_.begin(), pids_.end());
    }
    // SIGKILL takes effect when each process is next scheduled, which a loaded machine delays.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // All groups share the one deadline.
    for (int pid : killed)
        while (platform::process_group_runs(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::size_t ChildRegistry::size() const {
    std::lock_guard lock(mutex_);
    return pids_.size();
}

}  // namespace orvane::desktop::shell
