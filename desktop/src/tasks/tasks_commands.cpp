#include "desktop/src/tasks/tasks_commands.hpp"

#include "desktop/src/tasks/agent_run.hpp"
#include "desktop/src/tasks/review_commands.hpp"
#include "desktop/src/tasks/task_check.hpp"

namespace orvane::desktop::tasks {

commands::CommandRows tasks_commands() {
    using commands::CommandKind;
    return {
        {"start_agent", CommandKind::pool, {"job", "role", "model", "events"}, start_agent},
        {"task_accept", CommandKind::pool, {"project", "id", "file", "base", "text"}, task_accept},
        {"task_proposal", CommandKind::pool, {"project", "id", "file"}, task_proposal},
        {"task_reject", CommandKind::pool, {"project", "id", "file"}, task_reject},
        {"task_snapshot", CommandKind::pool, {"project"}, task_snapshot},
        {"task_git", CommandKind::async, {"project", "id"}, task_git},
        {"task_test", CommandKind::pool, {"project", "id", "script"}, task_test},
    };
}

}  // namespace orvane::desktop::tasks
