/*
 * Ties the names of the page's task commands to their handlers and to the way each is dispatched.
 * The rows are not in name order, so a caller that needs them sorted, as the tests do, passes them
 * through sorted_table.
 */
#include "desktop/src/tasks/tasks_commands.hpp"

#include "desktop/src/tasks/agent_run.hpp"
#include "desktop/src/tasks/review_commands.hpp"
#include "desktop/src/tasks/task_check.hpp"

namespace orvane::desktop::tasks {

commands::CommandRows tasks_commands() {
    using commands::CommandKind;
    return {
        commands::row("start_agent", CommandKind::pool, start_agent),
        commands::row("task_accept", CommandKind::pool, task_accept),
        commands::row("task_proposal", CommandKind::pool, task_proposal),
        commands::row("task_reject", CommandKind::pool, task_reject),
        commands::row("task_snapshot", CommandKind::pool, task_snapshot),
        commands::row("task_git", CommandKind::async, task_git),
        commands::row("task_test", CommandKind::pool, task_test),
    };
}

}  // namespace orvane::desktop::tasks
