// The session's undo list of the open project: at most 20 saved changes, oldest first. An
// accepted task draft is pushed like an edit.
#pragma once
#include "desktop/src/shell/open_project.hpp"

namespace orvane::desktop::projects {

inline constexpr std::string_view kNoEditsYet = "В этой сессии ещё нет правок";

// Appends `record`, dropping the oldest when 20 are held.
void push_undo(OpenProject& project, workspace::UndoRecord record);

}  // namespace orvane::desktop::projects
