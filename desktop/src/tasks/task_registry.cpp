/*
 * Carries a project's task through its life in the registry and copies each step to the progress
 * file. register_task puts in an entry without a status, finish_task adds the outcome and the
 * drafts, and from then on find_task lets decisions on those drafts through. Accepts and rejects
 * share decide_draft, which recounts, saves and returns a fresh snapshot. Lookups prefer the live
 * entry and fall back to the file, so a check can still be recorded for a task known only from
 * there.
 */
#include "desktop/src/tasks/task_registry.hpp"

#include "desktop/src/tasks/task_progress.hpp"

namespace orvane::desktop::tasks {

namespace fs = std::filesystem;

namespace {

Metadata metadata_of(const TaskEntry& entry) {
    // Filled by position, in the field order of `Metadata`: the counters share one type, so two
    // swapped values would still compile.
    return {entry.id,    entry.project, entry.mode,     entry.base,     entry.status,
            entry.steps, entry.pending, entry.accepted, entry.rejected, entry.verification};
}

Metadata metadata_of(const TaskSnapshot& task) {
    return {task.id,    task.project.native(), task.mode,     task.base,     task.status,
            task.steps, task.pending,          task.accepted, task.rejected, task.verification};
}

// The record's ten fields; no files, shown as restored.
TaskSnapshot restored_snapshot(const Metadata& record) {
    TaskSnapshot task{.id = record.id,
                      .project = record.project,
                      .mode = record.mode,
                      .base = record.base,
                      .status = record.status,
                      .steps = record.steps,
                      .pending = record.pending,
                      .accepted = record.accepted,
                      .rejected = record.rejected,
                      .verification = record.verification};
    // Both hold for a record just read from the file; clone_task_snapshot starts from this result
    // and then overwrites them for a live entry.
    task.restored = true;
    task.metadata_saved = true;
    return task;
}

// Saves the entry's record and notes whether that worked; never an error of the caller.
void save(const fs::path& progress, TaskEntry& entry) {
    entry.metadata_saved = save_task_metadata(progress, metadata_of(entry)).has_value();
}

// The draft-free entry with the smallest id, the first in path order among equals.
TaskRegistry::iterator eviction_candidate(TaskRegistry& registry) {
    auto found = registry.end();
    // With drafts still open under id 10 and none under 30 and 20, the entry with id 20 is picked;
    // `end()` tells the caller that no entry is free of drafts.
    for (auto it = registry.begin(); it != registry.end(); ++it)
        if (it->second.drafts.empty() && (found == registry.end() || it->second.id < found->second.id))
            found = it;
    return found;
}

}  // namespace

Result<void> register_task(TaskRegistry& registry, const fs::path& progress, const std::string& root, agent::Mode mode,
                           std::optional<std::string> base, const SystemClock& clock) {
    const auto held = registry.find(root);
    if (held != registry.end() && !held->second.drafts.empty())
        return fail(std::string(kPreviousDrafts));
    if (held == registry.end() && registry.size() >= kMaxTaskProjects) {
        const auto evicted = eviction_candidate(registry);
        if (evicted == registry.end())
            return fail(std::string(kTooManyProjects));
        registry.erase(evicted);  // its record stays in the progress file
    }
    const auto since_1970 = clock().time_since_epoch();
    // The id is unsigned, so a time one millisecond before 1970 would turn into
    // 18446744073709551615.
    if (since_1970 < std::chrono::system_clock::duration::zero())
        return fail(std::string(kClockBefore1970));

    TaskEntry entry;
    entry.project = root;
    entry.base = std::move(base);
    entry.id = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_1970).count());
    entry.mode = mode;
    // Saved with no status yet, so a run cut short by the program's end reads back as unfinished;
    // saving before the move also puts the `metadata_saved` flag into the stored entry.
    save(progress, entry);
    // A previous entry goes with its key, so the map holds the root as spelled now.
    registry.erase(root);
    registry.emplace(root, std::move(entry));
    return {};
}

Result<TaskEntry*> find_task(TaskRegistry& registry, std::string_view root, std::uint64_t id) {
    const auto it = registry.find(root);
    // A running task has no status yet and is refused like a missing or replaced one. The pointer
    // leads into the registry, so it is good only while the caller keeps the lock.
    if (it == registry.end() || it->second.id != id || !it->second.status)
        return fail(std::string(kDraftsGone));
    return &it->second;
}

Result<void> finish_task(TaskRegistry& registry, const fs::path& progress, std::string_view root,
                         const agent::AgentResult* result, workspace::DraftMap drafts) {
    const auto it = registry.find(root);
    if (it == registry.end())
        return fail(std::string(kTaskGone));
    TaskEntry& entry = it->second;
    entry.drafts = std::move(drafts);
    entry.pending = entry.drafts.size();
    // Without a result the run counts as failed, with no check and 0 steps, yet the drafts passed
    // in are kept for a decision.
    entry.status = result ? result->status : agent::TaskStatus::failed;
    entry.verification = result ? result->verification : agent::Verification::skipped;
    entry.steps = result ? result->steps : 0;
    save(progress, entry);
    return {};
}

Result<TaskSnapshot> record_task_test(TaskRegistry& registry, const fs::path& progress, std::string_view root,
                                      std::uint64_t id, agent::Verification outcome) {
    auto found = task_snapshot_for(registry, progress, root);
    if (!found)
        return std::unexpected(std::move(found.error()));
    if (!*found)
        return fail(std::string(kTaskNotFound));
    // task_test gives up the lock while its command runs, so the task may have been replaced since
    // its first look; the id is compared again here.
    if (auto same = task_changed_error((*found)->id, id); !same)
        return std::unexpected(std::move(same.error()));
    if (const auto it = registry.find(root); it != registry.end()) {
        it->second.verification = outcome;
        save(progress, it->second);
        return clone_task_snapshot(it->second);
    }
    TaskSnapshot& task = **found;
    task.verification = outcome;
    task.metadata_saved = save_task_metadata(progress, metadata_of(task)).has_value();
    return std::move(task);
}

namespace {

// One decision on the open draft of `file`: `decide` changes the draft map and the counter
// of its kind; the task's check result no longer holds for what is now on disk.
template <class Decide>
Result<TaskSnapshot> decide_draft(TaskRegistry& registry, const fs::path& progress, std::string_view root,
                                  std::uint64_t id, std::string_view file, Decide decide) {
    auto entry = find_task(registry, root, id);
    if (!entry)
        return std::unexpected(std::move(entry.error()));
    TaskEntry& task = **entry;
    const auto draft = task.drafts.find(file);
    if (draft == task.drafts.end())
        return fail(std::string(kDraftClosed));
    // `draft` may be erased here and must not be used afterwards. Of 3 drafts, a whole accept
    // leaves `pending` at 2, while a partial one leaves it at 3.
    decide(task, draft);
    task.pending = task.drafts.size();
    task.verification = agent::Verification::skipped;
    save(progress, task);
    return clone_task_snapshot(task);
}

}  // namespace

Result<TaskSnapshot> close_draft(TaskRegistry& registry, const fs::path& progress, std::string_view root,
                                 std::uint64_t id, std::string_view file, std::string hash, std::string_view text) {
    return decide_draft(registry, progress, root, id, file, [&](TaskEntry& task, workspace::DraftMap::iterator draft) {
        // The draft's `text` stays the full proposal while `original` moves up to the accepted
        // text. If two changes are proposed and one is accepted, the draft then differs from its
        // original by the other one alone. `accepted` counts decisions, not files: taking both in
        // turn adds 2.
        if (draft->second.text == text)
            task.drafts.erase(draft);
        else
            draft->second.original = workspace::FileText{std::move(hash), std::string(text)};
        ++task.accepted;
    });
}

Result<TaskSnapshot> reject_draft(TaskRegistry& registry, const fs::path& progress, std::string_view root,
                                  std::uint64_t id, std::string_view file) {
    return decide_draft(registry, progress, root, id, file, [](TaskEntry& task, workspace::DraftMap::iterator draft) {
        task.drafts.erase(draft);
        ++task.rejected;
    });
}

Result<workspace::Draft> draft_proposal(TaskRegistry& registry, std::string_view root, std::uint64_t id,
                                        std::string_view file) {
    auto entry = find_task(registry, root, id);
    if (!entry)
        return std::unexpected(std::move(entry.error()));
    const auto draft = (*entry)->drafts.find(file);
    if (draft == (*entry)->drafts.end())
        return fail(std::string(kChooseDraft));
    return draft->second;
}

Result<std::optional<TaskSnapshot>> task_snapshot_for(const TaskRegistry& registry, const fs::path& progress,
                                                      std::string_view root) {
    // The file is not read when a live entry exists, so an unreadable file fails only projects
    // without one.
    if (const auto it = registry.find(root); it != registry.end())
        return std::optional(clone_task_snapshot(it->second));
    auto records = load_task_metadata(progress);
    if (!records)
        return std::unexpected(std::move(records.error()));
    for (const Metadata& record : *records)
        if (projects::same_root(record.project, root))
            return std::optional(restored_snapshot(record));
    return std::optional<TaskSnapshot>();
}

Result<void> task_changed_error(std::uint64_t found, std::uint64_t sent) {
    if (found != sent)
        return fail(std::string(kTaskChanged));
    return {};
}

TaskSnapshot clone_task_snapshot(const TaskEntry& entry) {
    TaskSnapshot task = restored_snapshot(metadata_of(entry));
    // Only the paths go into the snapshot; the texts are fetched for one file at a time through
    // draft_proposal.
    for (const auto& [path, draft] : entry.drafts)
        task.files.emplace_back(path);
    task.restored = false;
    task.metadata_saved = entry.metadata_saved;
    return task;
}

}  // namespace orvane::desktop::tasks
