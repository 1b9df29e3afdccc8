// A desktop task as the page sees it: the live task of a project or its restored record.
#pragma once
#include "agent/records.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::desktop::tasks {

struct TaskSnapshot {
    std::uint64_t id = 0;
    std::filesystem::path project;
    agent::Mode mode = agent::Mode::read_only;
    std::optional<std::string> base;
    std::optional<agent::TaskStatus> status;  // none while the run goes on
    std::uint64_t steps = 0;
    std::uint64_t pending = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    agent::Verification verification = agent::Verification::skipped;
    std::vector<std::filesystem::path> files;
    bool restored = false;
    bool metadata_saved = false;
};

// Compact, keys in the declared order, absent values as null; a path that is not UTF-8 is
// never written (commands/path_text.hpp).
Result<std::string> write_task_snapshot(const TaskSnapshot& task);

}  // namespace orvane::desktop::tasks
