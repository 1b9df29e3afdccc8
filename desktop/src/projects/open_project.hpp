// The open project of `Local::project`: its folder and the session's undo list.
#pragma once
#include "workspace/project.hpp"

#include <deque>
#include <optional>
#include <string>

namespace orvane::desktop::projects {

// One saved change of the undo list.
struct UndoRecord {
    std::string path;                   // as the command received it
    std::string hash;                   // of the text the change wrote
    std::optional<std::string> before;  // the text before the change; none for a created file
};

inline constexpr std::size_t kMaxUndoRecords = 20;

struct OpenProject {
    workspace::ProjectRoot folder;  // without a draft store
    std::deque<UndoRecord> undo;    // oldest first, at most kMaxUndoRecords
};

}  // namespace orvane::desktop::projects
