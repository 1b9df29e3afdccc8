#include "desktop/src/shell/project_idle.hpp"

namespace orvane::desktop::shell {

Result<IdleGuard> ensure_project_idle(Local& local) {
    auto guard = local.operation.lock();
    if (!guard) return std::unexpected(guard.error());
    if ((*guard)->has_value()) return fail(std::string(kWaitForTask));
    return guard;
}

Result<OperationGuard> begin_project_operation(Local& local, projects::ProjectOperation operation) {
    auto idle = ensure_project_idle(local);
    if (!idle) return std::unexpected(idle.error());
    **idle = std::move(operation);
    return OperationGuard(local);
}

OperationGuard::~OperationGuard() {
    if (!local_) return;
    // A broken lock is left as it is; the next caller learns it from the lock.
    if (auto guard = local_->operation.lock()) (*guard)->reset();
}

}  // namespace orvane::desktop::shell
