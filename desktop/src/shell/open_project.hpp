// The open project of `Local::project`: its folder and the session's undo list.
#pragma once
#include "workspace/edits.hpp"
#include "workspace/project.hpp"

#include <deque>

namespace orvane::desktop::projects {

inline constexpr std::size_t kMaxUndoRecords = 20;

struct OpenProject {
    workspace::ProjectRoot folder;           // without a draft store
    std::deque<workspace::UndoRecord> undo;  // oldest first, at most kMaxUndoRecords
};

}  // namespace orvane::desktop::projects
