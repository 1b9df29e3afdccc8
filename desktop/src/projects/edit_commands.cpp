// The synchronous file commands of the open project. Reads take only the project lock and
// work while an operation runs; changes hold the idle guard of the operation slot for their
// whole run, with the project lock inside it. A failed command changes neither the file nor
// the undo list.
#include "desktop/src/projects/edit_commands.hpp"

#include "agent/job.hpp"
#include "core/secret.hpp"
#include "core/utf8.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/projects/file_edits.hpp"
#include "desktop/src/projects/undo_list.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/projects/file_text_record.hpp"

namespace orvane::desktop::projects {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

namespace {

constexpr std::string_view kNotesName = "AGENTS.md";
constexpr std::string_view kBlankNotes = "Добавьте инструкции проекта";

using ProjectGuard = shell::Slot<std::optional<OpenProject>>::Guard;

// The project lock with a project open.
Result<ProjectGuard> take_project(shell::Local& local) {
    auto project = local.project.lock();
    if (!project)
        return error_of(project);
    if (!**project)
        return fail(std::string(shell::kNoProject));
    return project;
}

// What a change of the project holds while it works: the idle guard of the operation slot,
// and inside it the project lock (released first, as members go in reverse order).
struct Change {
    projects::IdleGuard idle;
    ProjectGuard project;
    OpenProject& open() { return **project; }
};

Result<Change> begin_change(shell::Local& local) {
    auto idle = projects::ensure_project_idle(local);
    if (!idle)
        return error_of(idle);
    auto project = take_project(local);
    if (!project)
        return error_of(project);
    return Change{std::move(*idle), std::move(*project)};
}

struct UndoResult {
    std::string path;
    bool removed = false;
};

constexpr auto json_shape(core::json::Of<UndoResult>) {
    using core::json::field;
    return core::json::record<UndoResult>("struct UndoResult", field("path", &UndoResult::path),
                                          field("removed", &UndoResult::removed));
}

}  // namespace

void push_undo(OpenProject& project, workspace::UndoRecord record) {
    if (project.undo.size() >= kMaxUndoRecords)
        project.undo.pop_front();
    project.undo.push_back(std::move(record));
}

Result<JsonText> read_file(CommandContext& context, host::Invocation&, PathArgs args) {
    auto project = take_project(context.local);
    if (!project)
        return error_of(project);
    auto file = workspace::read_draft_aware_file((**project)->folder, args.path);
    if (!file)
        return error_of(file);
    return commands::json_text(*file);
}

Result<JsonText> apply_edit(CommandContext& context, host::Invocation&, EditArgs args) {
    auto change = begin_change(context.local);
    if (!change)
        return error_of(change);
    auto edited = workspace::stage_replace(change->open().folder, args.path, args.expected, args.original, args.draft);
    core::wipe(args.original);
    core::wipe(args.draft);
    if (!edited)
        return error_of(edited);
    push_undo(change->open(), std::move(edited->record));
    return commands::json_text(edited->hash);
}

Result<JsonText> undo_edit(CommandContext& context, host::Invocation&) {
    auto change = begin_change(context.local);
    if (!change)
        return error_of(change);
    auto& open = change->open();
    if (open.undo.empty())
        return fail(std::string(kNoEditsYet));
    if (auto reverted = revert_edit(open.folder, open.undo.back()); !reverted)
        return error_of(reverted);
    UndoResult answer{open.undo.back().path, !open.undo.back().before};
    open.undo.pop_back();
    return commands::json_text(answer);
}

Result<JsonText> create_project_notes(CommandContext& context, host::Invocation&, NotesArgs args) {
    if (core::trim_white_space(args.text).empty())
        return fail(std::string(kBlankNotes));
    auto change = begin_change(context.local);
    if (!change)
        return error_of(change);
    auto created = create_checked_file(change->open().folder, kNotesName, args.text);
    if (!created)
        return error_of(created);
    push_undo(change->open(), std::move(*created));
    return commands::json_null();
}

Result<JsonText> stop_agent(CommandContext& context, host::Invocation&) {
    auto operation = context.local.operation.lock();
    if (!operation)
        return error_of(operation);
    if (**operation)
        if (auto* agent = std::get_if<AgentOperation>(&***operation))
            agent->cancel->store(true);
    return commands::json_null();
}

Result<JsonText> read_project_notes(CommandContext& context, host::Invocation&) {
    auto project = context.local.project.lock();
    if (!project)
        return error_of(project);
    if (!project->operator*())
        return fail(std::string(shell::kNoProject));
    auto notes = agent::read_agents_file((*project)->value().folder);
    if (!notes)
        return error_of(notes);
    return *notes ? commands::json_text(**notes) : commands::json_null();
}

}  // namespace orvane::desktop::projects
