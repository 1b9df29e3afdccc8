// The agent task loop. `run_agent` carries out one task on an open project: it checks the job,
// reads the project's notes, then asks the model for at most ten steps. Each step sends the
// task, the notes and every observation so far as one agent-step chat request, accepts the
// reply as one action, and either finishes or runs the action and records what it saw. A
// refused or failed action is an observation for the model, never an error of the run.
#pragma once
#include "agent/job.hpp"
#include "agent/records.hpp"
#include "api/api_client.hpp"
#include "api/chat.hpp"
#include "core/result.hpp"
#include "workspace/project.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace orvane::agent {

inline constexpr std::uint32_t kMaxSteps = 10;
inline constexpr std::size_t kMaxNotesBytes = 5000;
inline constexpr std::size_t kMaxSummaryBytes = 3000;

inline constexpr std::string_view kNotesUnreadable = "Не удалось безопасно прочитать AGENTS.md проекта";
inline constexpr std::string_view kStepLimitReached = "Достигнут предел агентских шагов";
inline constexpr std::string_view kStoppedByUser = "Остановлено пользователем";
inline constexpr std::string_view kStepFailedPrefix = "Не удалось получить следующий шаг: ";

// What the loop needs to ask the model. `key` must outlive the run; the options carry the
// role and the profile (command line) or the model (desktop).
struct AgentApi {
    const api::ApiAgent& client;
    std::string_view key;
    api::StepOptions options;
};

// Receives the run's progress in order, on the loop's thread. It must not throw.
using ProgressSink = std::function<void(const AgentEvent&)>;

// Runs the job to its end and blocks the caller meanwhile. Another thread may set `stop`; the
// loop looks at it before each request, after announcing the step and after each reply, and
// then ends the run as stopped (a request in flight is not interrupted). Errors only for a
// refused job or a notes file that cannot be read safely; every other ending is a result.
Result<AgentResult> run_agent(const workspace::ProjectRoot& project, const Job& job, const std::atomic<bool>& stop,
                              const AgentApi& api, const ProgressSink& progress);

// Adds one answer's usage to the run's total: token counts and charges summed (saturating,
// a missing count taken as nothing), the balance the latest one.
void merge_usage(std::optional<api::Usage>& total, const api::Usage& answer);

}  // namespace orvane::agent
