// The JSON records that commands answer to the page and read from it. Written records are
// compact, keys in the declared order, absent values as null. Records that carry a file-system
// path are checked before they are written: the core writer would turn bytes that are not
// UTF-8 into U+FFFD, and a path changed that way names another file. Such records have
// writers answering Result; the others are written with core::json::compact.
//
// The library's records (Account, Usage, WebSource, Answer, Mode, TaskStatus, Verification,
// Role, Job, AgentResult) keep their shapes beside their types; the starter kinds beside the
// starters.
#pragma once
#include "agent/records.hpp"
#include "core/json.hpp"
#include "workspace/project.hpp"
#include "workspace/worktree.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

constexpr auto json_shape(core::json::Of<FileText>) {
    using core::json::field;
    return core::json::record<FileText>("struct FileText", field("hash", &FileText::hash),
                                        field("text", &FileText::text));
}

}  // namespace orvane::workspace

namespace orvane::desktop::shell {

inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

// The text of a path for the page, or kPathNotUtf8.
Result<std::string> path_text(const std::filesystem::path& path);

// {"path","branch"}; `git_worktrees` answers an array of them.
Result<std::string> write_worktree(const workspace::WorktreeInfo& worktree);
Result<std::string> write_worktrees(const std::vector<workspace::WorktreeInfo>& worktrees);

// A command run as the desktop reports it.
struct TerminalResult {
    std::optional<std::int32_t> exit_code;  // none when the process ended without one
    bool timed_out = false;
    std::string output;               // the kept output
    std::uint64_t omitted_lines = 0;  // output lines left out of `output`
};

struct PowerPlan {
    std::string id;
    std::string label;
};

// A desktop task as the page sees it.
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
Result<std::string> write_task_snapshot(const TaskSnapshot& task);

enum class NavigationAction { back, forward, reload };

// Read from the preview pages' scripts and from command arguments. Unknown keys are skipped.
struct FormChoice {
    std::string value;
    std::string label;
};
struct FormField {
    std::uint64_t index = 0;
    std::uint64_t form = 0;
    std::string name;
    std::string label;
    std::string kind;
    std::vector<FormChoice> choices;  // absent: none
};
struct PageLink {
    std::string label;
    std::string address;
};

// The `service` variant of an SSH check: its one key, nothing else.
struct SshServiceCheck {
    std::string name;
};

// ---- Shapes ----

constexpr auto json_shape(core::json::Of<TerminalResult>) {
    using core::json::field;
    return core::json::record<TerminalResult>(
        "struct TerminalResult", field("exit_code", &TerminalResult::exit_code),
        field("timed_out", &TerminalResult::timed_out), field("output", &TerminalResult::output),
        field("omitted_lines", &TerminalResult::omitted_lines));
}

constexpr auto json_shape(core::json::Of<PowerPlan>) {
    using core::json::field;
    return core::json::record<PowerPlan>("struct PowerPlan", field("id", &PowerPlan::id),
                                         field("label", &PowerPlan::label));
}

constexpr auto json_shape(core::json::Of<NavigationAction>) {
    return core::json::names<NavigationAction>("back", "forward", "reload");
}

constexpr auto json_shape(core::json::Of<FormChoice>) {
    using core::json::field;
    return core::json::record<FormChoice>("struct FormChoice", field("value", &FormChoice::value),
                                          field("label", &FormChoice::label));
}

constexpr auto json_shape(core::json::Of<FormField>) {
    using core::json::field;
    return core::json::record<FormField>(
        "struct FormField", field("index", &FormField::index), field("form", &FormField::form),
        field("name", &FormField::name), field("label", &FormField::label), field("kind", &FormField::kind),
        field("choices", &FormField::choices, core::json::defaulted));
}

constexpr auto json_shape(core::json::Of<PageLink>) {
    using core::json::field;
    return core::json::record<PageLink>("struct PageLink", field("label", &PageLink::label),
                                        field("address", &PageLink::address));
}

constexpr auto json_shape(core::json::Of<SshServiceCheck>) {
    using core::json::field;
    return core::json::record<SshServiceCheck>("struct variant SshCheck::Service", field("name", &SshServiceCheck::name))
        .refuse_unknown();
}

// A power plan as a value, for reports assembled as values before they are written.
inline nlohmann::json write_power_plan_value(const PowerPlan& plan) { return core::json::to_value(plan); }

}  // namespace orvane::desktop::shell
