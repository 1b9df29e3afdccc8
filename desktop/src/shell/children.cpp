#include "desktop/src/shell/children.hpp"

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
    const Entry running = add(child->pid());
    return child->communicate();
}

void ChildRegistry::remove(int pid) {
    std::lock_guard lock(mutex_);
    if (auto it = pids_.find(pid); it != pids_.end())
        pids_.erase(it);
}

void ChildRegistry::kill_all() noexcept {
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (int pid : pids_)
        platform::kill_process_group(pid);
}

std::size_t ChildRegistry::size() const {
    std::lock_guard lock(mutex_);
    return pids_.size();
}

}  // namespace orvane::desktop::shell
