// Accepts and rejects hold the idle guard of the operation slot from their first step to their
// answer, so no run starts and the open project cannot change meanwhile; `Local::tasks` covers
// the whole way from reading the draft to closing it, so two accepts of one task are applied
// one after the other. Proposals and snapshots only read, and work while a run goes on.
#include "desktop/src/tasks/review_commands.hpp"

#include "core/secret.hpp"
#include "desktop/src/projects/file_edits.hpp"
#include "desktop/src/projects/file_text_record.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/projects/undo_list.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/tasks/task_calls.hpp"
#include "desktop/src/tasks/task_registry.hpp"

namespace orvane::workspace {

// The answer of task_proposal: {"original": FileText or null, "text": the proposed text}.
constexpr auto json_shape(core::json::Of<Draft>) {
    using core::json::field;
    return core::json::record<Draft>("struct TaskProposal", field("original", &Draft::original),
                                     field("text", &Draft::text));
}

}  // namespace orvane::workspace

namespace orvane::desktop::tasks {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

namespace {

// An existing file's draft is accepted against the version the page was shown; a new file's
// with none.
Result<void> check_base(const workspace::Draft& draft, const std::optional<std::string>& base) {
    const bool same = draft.original ? base && *base == draft.original->hash : !base;
    if (!same)
        return fail(std::string(kDraftChanged));
    return {};
}

// Something must change an existing file; a new file is taken whole or not at all.
Result<void> check_selection(const workspace::Draft& draft, std::string_view text) {
    const bool chosen = draft.original ? text != draft.original->text : text == draft.text;
    if (!chosen)
        return fail(std::string(kChooseChanges));
    return {};
}

// Writes the accepted text into the open project and keeps its undo record.
Result<std::string> write_accepted(shell::Local& local, const AcceptArgs& accept, const workspace::Draft& draft) {
    auto held = local.project.lock();
    if (!held)
        return error_of(held);
    if (!**held)
        return fail(std::string(shell::kNoProject));
    projects::OpenProject& open = ***held;
    std::optional<std::string_view> expected;
    if (draft.original)
        expected = draft.original->hash;
    auto written = projects::write_accepted_text(open.folder, accept.file, expected, accept.text);
    if (!written)
        return error_of(written);
    projects::push_undo(open, std::move(written->record));
    return std::move(written->hash);
}

// What an accept or reject holds to its end: the idle guard, then the registry's lock
// (released first, as members go in reverse order).
struct Review {
    projects::IdleGuard idle;
    TaskPlace place;
    shell::Slot<TaskRegistry>::Guard tasks;
};

Result<Review> begin_review(shell::Local& local, std::string_view project) {
    auto idle = projects::ensure_project_idle(local);
    if (!idle)
        return error_of(idle);
    auto place = task_place(local, project);
    if (!place)
        return error_of(place);
    auto tasks = local.tasks.lock();
    if (!tasks)
        return error_of(tasks);
    return Review{std::move(*idle), std::move(*place), std::move(*tasks)};
}

}  // namespace

AcceptArgs::~AcceptArgs() { core::wipe(text); }

Result<JsonText> task_snapshot(CommandContext& context, host::Invocation&, projects::ProjectArgs args) {
    auto place = task_place(context.local, args.project);
    if (!place)
        return error_of(place);
    auto task = find_task_record(context.local, place->progress, place->root);
    if (!task)
        return error_of(task);
    if (!*task)
        return commands::json_null();
    return snapshot_answer(**task);
}

Result<JsonText> task_proposal(CommandContext& context, host::Invocation&, TaskFileArgs args) {
    auto root = projects::expect_open_project(context.local, args.project);
    if (!root)
        return error_of(root);
    auto tasks = context.local.tasks.lock();
    if (!tasks)
        return error_of(tasks);
    auto draft = draft_proposal(**tasks, *root, args.id, args.file);
    tasks->release();
    if (!draft)
        return error_of(draft);
    return commands::json_text(*draft);
}

Result<JsonText> task_accept(CommandContext& context, host::Invocation&, AcceptArgs accept) {
    auto review = begin_review(context.local, accept.project);
    if (!review)
        return error_of(review);
    TaskRegistry& registry = *review->tasks;
    auto draft = draft_proposal(registry, review->place.root, accept.id, accept.file);
    if (!draft)
        return error_of(draft);
    if (auto based = check_base(*draft, accept.base); !based)
        return error_of(based);
    if (auto chosen = check_selection(*draft, accept.text); !chosen)
        return error_of(chosen);
    auto hash = write_accepted(context.local, accept, *draft);
    if (!hash)
        return error_of(hash);
    auto task = close_draft(registry, review->place.progress, review->place.root, accept.id, accept.file,
                            std::move(*hash), accept.text);
    if (!task)
        return error_of(task);
    return snapshot_answer(*task);
}

Result<JsonText> task_reject(CommandContext& context, host::Invocation&, TaskFileArgs args) {
    auto review = begin_review(context.local, args.project);
    if (!review)
        return error_of(review);
    auto task = reject_draft(*review->tasks, review->place.progress, review->place.root, args.id, args.file);
    if (!task)
        return error_of(task);
    return snapshot_answer(*task);
}

}  // namespace orvane::desktop::tasks
