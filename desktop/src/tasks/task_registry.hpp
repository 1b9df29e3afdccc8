// The task registry of `Local::tasks`: one task per project folder, at most 12 folders.
#pragma once
#include "agent/records.hpp"
#include "workspace/project.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orvane::desktop::tasks {

inline constexpr std::size_t kMaxTaskProjects = 12;

// One drafted file of a task: the original (none for a file the agent created) and the
// proposed text.
struct Draft {
    std::optional<workspace::FileText> original;
    std::string proposed;
};

struct TaskEntry {
    std::filesystem::path project;
    std::optional<std::string> base;  // the commit checked out at the start; none outside Git
    std::uint64_t id = 0;             // registration time in Unix milliseconds
    std::uint64_t steps = 0;
    std::uint64_t pending = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    agent::Mode mode = agent::Mode::read_only;
    agent::Verification verification = agent::Verification::skipped;
    std::optional<agent::TaskStatus> status;  // none while the run goes on
    std::map<std::string, Draft> drafts;      // by project-relative path
    bool metadata_saved = false;
};

// Paths compare component by component.
using TaskRegistry = std::map<std::filesystem::path, TaskEntry>;

}  // namespace orvane::desktop::tasks
