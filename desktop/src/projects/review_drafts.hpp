// The draft store of an agent run: the run works on a copy of the open project that carries
// it, so every replace and create of the run becomes a draft and no project file changes.
// When the run ends its drafts move to the task, where the user reviews them.
#pragma once
#include "core/result.hpp"
#include "workspace/draft_store.hpp"
#include "workspace/project.hpp"

namespace orvane::desktop::projects {

// A copy of `project` (a second handle on its folder) with a new, empty store; a store the
// original carries is not shared.
Result<workspace::ProjectRoot> attach_draft_store(const workspace::ProjectRoot& project);

// Moves every draft out of the project's store; none without a store.
Result<workspace::DraftMap> take_drafts(const workspace::ProjectRoot& project);

}  // namespace orvane::desktop::projects
