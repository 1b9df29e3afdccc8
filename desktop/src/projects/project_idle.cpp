#include "desktop/src/projects/project_idle.hpp"

namespace orvane::desktop::projects {

Result<IdleGuard> ensure_project_idle(shell::Local& local) {
    auto guard = local.operation.lock();
    if (!guard)
        return std::unexpected(guard.error());
    if ((*guard)->has_value())
        return fail(std::string(shell::kWaitForTask));
    return guard;
}

Result<OperationGuard> begin_project_operation(shell::Local& local, ProjectOperation operation) {
    auto idle = ensure_project_idle(local);
    if (!idle)
        return std::unexpected(idle.error());
    **idle = std::move(operation);
    return OperationGuard(local);
}

OperationGuard::~OperationGuard() {
    if (!local_)
        return;
    // A broken lock is left as it is; the next caller learns it from the lock.
    if (auto guard = local_->operation.lock())
        (*guard)->reset();
}

}  // namespace orvane::desktop::projects
