// The records of an agent run: the job it is given, the progress it reports and the result it
// answers. Each has one JSON form (compact, keys in the order of the members below), which the
// command line prints and the desktop page receives.
#pragma once
#include "api/records.hpp"
#include "core/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::agent {

// What a run may do to the project: only `workspace_write` allows edits.
enum class Mode { read_only, workspace_write };

// One agent task.
struct Job {
    std::string task;
    Mode mode = Mode::read_only;
    std::optional<std::string> verification;  // a command that checks the result, if any
};

enum class TaskStatus { completed, stopped, limited, failed };

// What the verification command said about the project's files as they are now.
enum class Verification { skipped, passed, failed };

struct AgentResult {
    TaskStatus status = TaskStatus::limited;
    std::string summary;               // the model's summary, or the text of the ending
    std::uint32_t steps = 0;           // model replies received
    std::vector<std::string> changed;  // paths as first written, each file once
    std::uint32_t edits = 0;           // successful replace and create actions
    Verification verification = Verification::skipped;
    std::optional<api::Usage> usage;  // summed over the run; none before the first reply
};

// Progress of a run: before each request to the model, and when an action starts its work.
struct ThinkingEvent {
    std::uint32_t step = 0;  // 1 to max_steps
    std::uint32_t max_steps = 0;
};
struct ToolEvent {
    std::string label;  // "Чтение файла", ...
};
using AgentEvent = std::variant<ThinkingEvent, ToolEvent>;

// The outcome of one verification command run.
struct TerminalResult {
    std::optional<std::int32_t> exit_code;  // none when the process ended without one
    bool timed_out = false;
    std::string output;
};

// ---- Shapes ----

constexpr auto json_shape(core::json::Of<Mode>) { return core::json::names<Mode>("read_only", "workspace_write"); }
constexpr auto json_shape(core::json::Of<TaskStatus>) {
    return core::json::names<TaskStatus>("completed", "stopped", "limited", "failed");
}
constexpr auto json_shape(core::json::Of<Verification>) {
    return core::json::names<Verification>("skipped", "passed", "failed");
}

constexpr auto json_shape(core::json::Of<Job>) {
    using core::json::field;
    return core::json::record<Job>("struct Job", field("task", &Job::task), field("mode", &Job::mode),
                                   field("verification", &Job::verification));
}

constexpr auto json_shape(core::json::Of<AgentResult>) {
    using core::json::field;
    return core::json::record<AgentResult>("struct AgentResult", field("status", &AgentResult::status),
                                           field("summary", &AgentResult::summary), field("steps", &AgentResult::steps),
                                           field("changed", &AgentResult::changed), field("edits", &AgentResult::edits),
                                           field("verification", &AgentResult::verification),
                                           field("usage", &AgentResult::usage));
}

constexpr auto json_shape(core::json::Of<ThinkingEvent>) {
    using core::json::field;
    return core::json::record<ThinkingEvent>("struct variant AgentEvent::Thinking", field("step", &ThinkingEvent::step),
                                             field("max_steps", &ThinkingEvent::max_steps));
}
constexpr auto json_shape(core::json::Of<ToolEvent>) {
    using core::json::field;
    return core::json::record<ToolEvent>("struct variant AgentEvent::Tool", field("label", &ToolEvent::label));
}
// {"kind":"thinking","step":1,"max_steps":10} or {"kind":"tool","label":"Чтение файла"}
constexpr auto json_shape(core::json::Of<AgentEvent>) {
    return core::json::internally_tagged<AgentEvent>("internally tagged enum AgentEvent", "kind", "thinking", "tool");
}

}  // namespace orvane::agent
