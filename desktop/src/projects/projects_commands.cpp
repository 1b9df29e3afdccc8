#include "desktop/src/projects/projects_commands.hpp"

#include "desktop/src/projects/edit_commands.hpp"
#include "desktop/src/projects/workspace_commands.hpp"

namespace orvane::desktop::commands {

CommandRows projects_commands() {
    using namespace projects;
    return {
        {"apply_edit", CommandKind::sync, {"path", "expected", "original", "draft"}, apply_edit},
        {"close_workspace", CommandKind::sync, {}, close_workspace},
        {"create_project_notes", CommandKind::sync, {"text"}, create_project_notes},
        {"create_workspace", CommandKind::pool, {"path", "starter"}, create_workspace},
        {"forget_workspace", CommandKind::pool, {"path"}, forget_workspace},
        {"open_project_html", CommandKind::pool, {"project"}, open_project_html},
        {"open_recent_workspace", CommandKind::pool, {"path"}, open_recent_workspace},
        {"open_workspace", CommandKind::pool, {"path"}, open_workspace},
        {"read_project_notes", CommandKind::sync, {}, read_project_notes},
        {"read_file", CommandKind::sync, {"path"}, read_file},
        {"recent_workspaces", CommandKind::pool, {}, recent_workspaces},
        {"stop_agent", CommandKind::sync, {}, stop_agent},
        {"undo_edit", CommandKind::sync, {}, undo_edit},
    };
}

}  // namespace orvane::desktop::commands
