// What `Local::tasks` holds: for each project folder the last agent task that ran on it, with
// the drafts still waiting for the user's decision. The operations on it are the tasks
// module's (tasks/task_registry.hpp).
#pragma once
#include "agent/records.hpp"
#include "desktop/src/shell/root_path.hpp"
#include "workspace/draft_store.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orvane::desktop::tasks {

struct TaskEntry {
    std::string project;              // the root, as opening the project gave it
    std::optional<std::string> base;  // the commit checked out at the start; none outside Git
    std::uint64_t id = 0;             // registration time in Unix milliseconds
    std::uint64_t steps = 0;          // 0 until the run has finished
    std::uint64_t pending = 0;        // open drafts
    std::uint64_t accepted = 0;       // accept actions, partial ones included
    std::uint64_t rejected = 0;
    agent::Mode mode = agent::Mode::read_only;
    agent::Verification verification = agent::Verification::skipped;
    std::optional<agent::TaskStatus> status;  // none while the run goes on
    workspace::DraftMap drafts;               // by project-relative path; their texts are wiped when dropped
    bool metadata_saved = false;
};

// Keyed and ordered by the roots' names (root_path.hpp), never by asking the file system.
using TaskRegistry = std::map<std::string, TaskEntry, projects::RootLess>;

}  // namespace orvane::desktop::tasks
