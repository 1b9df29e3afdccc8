// The small pieces around an agent run: the checks of a job before anything is sent, the
// runner of a verification command, the project's notes file and the report text that the
// command line prints for a finished run.
#pragma once
#include "agent/records.hpp"
#include "core/result.hpp"
#include "workspace/project.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::agent {

inline constexpr std::size_t kMaxTaskBytes = 8000;
inline constexpr std::size_t kMaxCommandBytes = 4096;

inline constexpr std::string_view kBadTask = "Укажите задачу объёмом до 8 000 байт";
inline constexpr std::string_view kNeedsSandbox = "Для проверочной команды нужна поддерживаемая Linux-песочница";
inline constexpr std::string_view kBadVerification = "Введите проверочную команду размером до 4 КиБ";
inline constexpr std::string_view kBadCommand = "Введите команду размером до 4 КиБ";
inline constexpr std::string_view kNoSandbox = "Изолированный терминал для этой платформы пока недоступен";

// Nothing when the job may run; otherwise the reason, before anything is sent. Verification
// commands need an isolated command runner, which this platform does not have, so every job
// that carries one is refused.
Result<void> check_job(const Job& job);

// Runs a verification command in the isolated runner. There is none on this platform: a
// well-formed command is refused with kNoSandbox and never run.
Result<TerminalResult> run_sandboxed(std::string_view command);

// The project's notes file AGENTS.md: its text and version, none when there is no such entry,
// or the error of the path filter or the reader (a folder of that name, a file too large or
// holding a credential, ...). With a draft store attached, a staged AGENTS.md is read.
Result<std::optional<workspace::FileText>> read_agents_file(const workspace::ProjectRoot& project);

// The report of a finished run for the terminal: the summary, the changed files under a
// heading, and one sentence on the verification. Control characters are removed.
std::string agent_summary_text(const AgentResult& result);

}  // namespace orvane::agent
