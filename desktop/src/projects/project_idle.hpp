// The two ways into the project: the idle check, for short changes made under the held
// `operation` lock, and the beginning of a long operation, which records its kind in the slot
// and works without the lock; the kind recorded is what keeps others out.
#pragma once
#include "desktop/src/shell/local.hpp"

#include <utility>

namespace orvane::desktop::projects {

// The held `operation` lock with the slot idle. "Проект занят" when the lock is broken,
// "Дождитесь завершения текущей задачи" while an operation runs.
using IdleGuard = shell::Slot<std::optional<ProjectOperation>>::Guard;
Result<IdleGuard> ensure_project_idle(shell::Local& local);

// Ends the operation when released: the slot is emptied again unless its lock is broken.
class OperationGuard {
public:
    explicit OperationGuard(shell::Local& local) noexcept : local_(&local) {}
    OperationGuard(OperationGuard&& other) noexcept : local_(std::exchange(other.local_, nullptr)) {}
    OperationGuard& operator=(OperationGuard&&) = delete;
    ~OperationGuard();

private:
    shell::Local* local_;
};

// The idle check, then `operation` is recorded and the lock released at once.
Result<OperationGuard> begin_project_operation(shell::Local& local, ProjectOperation operation);

}  // namespace orvane::desktop::projects
