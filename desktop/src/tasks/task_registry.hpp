// The operations on the task registry of `Local::tasks` (shell/task_entry.hpp): for each project
// folder the last agent task that ran on it, with the drafts still waiting for the user's
// decision; at most 12 folders. Every change of a task is also saved to task-progress.json
// (task_progress.hpp), so that after a restart the page can still show the task, without its
// drafts, as a restored record.
//
// Every operation below is given the map by a caller that holds `Local::tasks`; none takes a
// lock itself. A failed save of the progress file never fails an operation: the entry stays
// changed in memory and its `metadata_saved` turns false, which the page sees.
#pragma once
#include "agent/records.hpp"
#include "core/result.hpp"
#include "desktop/src/shell/task_entry.hpp"
#include "desktop/src/tasks/task_snapshot.hpp"
#include "workspace/draft_store.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::tasks {

inline constexpr std::size_t kMaxTaskProjects = 12;

inline constexpr std::string_view kPreviousDrafts = "Примите или отклоните черновики предыдущей задачи в этом проекте";
inline constexpr std::string_view kTooManyProjects = "Слишком много проектов с непринятыми черновиками";
inline constexpr std::string_view kDraftsGone = "Черновики этой задачи больше недоступны";
inline constexpr std::string_view kTaskGone = "Задача проекта уже недоступна";
inline constexpr std::string_view kTaskNotFound = "Задача проекта не найдена";
inline constexpr std::string_view kTaskChanged = "Активная задача изменилась";
inline constexpr std::string_view kDraftClosed = "Черновик уже закрыт";
inline constexpr std::string_view kChooseDraft = "Выберите черновик задачи";
inline constexpr std::string_view kClockBefore1970 = "Системные часы показывают время раньше 1970 года";

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// Adds the running task of an agent run, its id read from `clock`. Refused while the
// project's previous task holds drafts; with 12 projects held, the draft-free entry with the
// smallest id (the first in path order among equals) makes room.
Result<void> register_task(TaskRegistry& registry, const std::filesystem::path& progress, const std::string& root,
                           agent::Mode mode, std::optional<std::string> base, const SystemClock& clock);

// The finished task `id` of the project, for change.
Result<TaskEntry*> find_task(TaskRegistry& registry, std::string_view root, std::uint64_t id);

// Stores the outcome of the project's run (none when the run failed) and its drafts.
Result<void> finish_task(TaskRegistry& registry, const std::filesystem::path& progress, std::string_view root,
                         const agent::AgentResult* result, workspace::DraftMap drafts);

// Stores a check's outcome in the live task, or in the restored record when there is none.
Result<TaskSnapshot> record_task_test(TaskRegistry& registry, const std::filesystem::path& progress,
                                      std::string_view root, std::uint64_t id, agent::Verification outcome);

// Records one accept after `text` was written as version `hash`: the whole proposal closes
// the draft, anything else narrows it to what is now on disk.
Result<TaskSnapshot> close_draft(TaskRegistry& registry, const std::filesystem::path& progress, std::string_view root,
                                 std::uint64_t id, std::string_view file, std::string hash, std::string_view text);

// Drops the draft of `file` unwritten.
Result<TaskSnapshot> reject_draft(TaskRegistry& registry, const std::filesystem::path& progress, std::string_view root,
                                  std::uint64_t id, std::string_view file);

// A copy of the open draft of `file`.
Result<workspace::Draft> draft_proposal(TaskRegistry& registry, std::string_view root, std::uint64_t id,
                                        std::string_view file);

// The live task of the project, else its record in the progress file, else none.
Result<std::optional<TaskSnapshot>> task_snapshot_for(const TaskRegistry& registry,
                                                      const std::filesystem::path& progress, std::string_view root);

// Nothing when the page refers to the task it found; "Активная задача изменилась" otherwise.
Result<void> task_changed_error(std::uint64_t found, std::uint64_t sent);

TaskSnapshot clone_task_snapshot(const TaskEntry& entry);

}  // namespace orvane::desktop::tasks
