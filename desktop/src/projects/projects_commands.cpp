#include "desktop/src/projects/projects_commands.hpp"

#include "desktop/src/projects/edit_commands.hpp"
#include "desktop/src/projects/workspace_commands.hpp"

namespace orvane::desktop::projects {

commands::CommandRows projects_commands() {
    using commands::CommandKind;
    using commands::row;
    return {
        row("apply_edit", CommandKind::sync, apply_edit),
        {"close_workspace", CommandKind::sync, {}, close_workspace},
        row("create_project_notes", CommandKind::sync, create_project_notes),
        row("create_workspace", CommandKind::pool, create_workspace),
        row("forget_workspace", CommandKind::pool, forget_workspace),
        row("open_project_html", CommandKind::pool, open_project_html),
        row("open_recent_workspace", CommandKind::pool, open_recent_workspace),
        row("open_workspace", CommandKind::pool, open_workspace),
        {"read_project_notes", CommandKind::sync, {}, read_project_notes},
        row("read_file", CommandKind::sync, read_file),
        {"recent_workspaces", CommandKind::pool, {}, recent_workspaces},
        {"stop_agent", CommandKind::sync, {}, stop_agent},
        {"undo_edit", CommandKind::sync, {}, undo_edit},
    };
}

}  // namespace orvane::desktop::projects
