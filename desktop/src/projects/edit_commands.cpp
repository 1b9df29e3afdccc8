// The synchronous file commands of the open project. Reads take only the project lock and
// work while an operation runs; changes hold the idle guard of the operation slot for their
// whole run, with the project lock inside it. A failed command changes neither the file nor
// the undo list.
#include "desktop/src/projects/edit_commands.hpp"

#include "agent/job.hpp"
#include "core/secret.hpp"
#include "core/utf8.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/projects/file_edits.hpp"
#include "desktop/src/projects/undo_list.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "desktop/src/projects/file_text_record.hpp"

namespace orvane::desktop::projects {

using commands::Args;
using commands::CommandContext;
using commands::JsonText;

namespace {

constexpr std::string_view kNotesName = "AGENTS.md";
constexpr std::string_view kBlankNotes = "Добавьте инструкции проекта";

using ProjectGuard = shell::Slot<std::optional<OpenProject>>::Guard;

// The project lock with a project open.
Result<ProjectGuard> take_project(shell::Local& local) {
    auto project = local.project.lock();
    if (!project)
        return std::unexpected(std::move(project.error()));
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
        return std::unexpected(std::move(idle.error()));
    auto project = take_project(local);
    if (!project)
        return std::unexpected(std::move(project.error()));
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

Result<JsonText> read_file(CommandContext& context, host::Invocation& call) {
    auto path = Args(call).get<std::string>("path");
    if (!path)
        return std::unexpected(std::move(path.error()));
    auto project = take_project(context.local);
    if (!project)
        return std::unexpected(std::move(project.error()));
    auto file = workspace::read_draft_aware_file((**project)->folder, *path);
    if (!file)
        return std::unexpected(std::move(file.error()));
    return commands::json_text(*file);
}

Result<JsonText> apply_edit(CommandContext& context, host::Invocation& call) {
    Args args(call);
    std::string path, expected, original, draft;
    for (auto [key, value] : {std::pair{"path", &path}, {"expected", &expected}, {"original", &original},
                              {"draft", &draft}}) {
        auto read = args.get<std::string>(key);
        if (!read)
            return std::unexpected(std::move(read.error()));
        *value = std::move(*read);
    }
    auto change = begin_change(context.local);
    if (!change)
        return std::unexpected(std::move(change.error()));
    auto edited = workspace::stage_replace(change->open().folder, path, expected, original, draft);
    core::wipe(original);
    core::wipe(draft);
    if (!edited)
        return std::unexpected(std::move(edited.error()));
    push_undo(change->open(), std::move(edited->record));
    return commands::json_text(edited->hash);
}

Result<JsonText> undo_edit(CommandContext& context, host::Invocation&) {
    auto change = begin_change(context.local);
    if (!change)
        return std::unexpected(std::move(change.error()));
    auto& open = change->open();
    if (open.undo.empty())
        return fail(std::string(kNoEditsYet));
    if (auto reverted = revert_edit(open.folder, open.undo.back()); !reverted)
        return std::unexpected(std::move(reverted.error()));
    UndoResult answer{open.undo.back().path, !open.undo.back().before};
    open.undo.pop_back();
    return commands::json_text(answer);
}

Result<JsonText> create_project_notes(CommandContext& context, host::Invocation& call) {
    auto text = Args(call).get<std::string>("text");
    if (!text)
        return std::unexpected(std::move(text.error()));
    if (core::trim_white_space(*text).empty())
        return fail(std::string(kBlankNotes));
    auto change = begin_change(context.local);
    if (!change)
        return std::unexpected(std::move(change.error()));
    auto created = create_checked_file(change->open().folder, kNotesName, *text);
    if (!created)
        return std::unexpected(std::move(created.error()));
    push_undo(change->open(), std::move(*created));
    return commands::json_null();
}

Result<JsonText> stop_agent(CommandContext& context, host::Invocation&) {
    auto operation = context.local.operation.lock();
    if (!operation)
        return std::unexpected(std::move(operation.error()));
    if (**operation)
        if (auto* agent = std::get_if<AgentOperation>(&***operation))
            agent->cancel->store(true);
    return commands::json_null();
}

Result<JsonText> read_project_notes(CommandContext& context, host::Invocation&) {
    auto project = context.local.project.lock();
    if (!project) return std::unexpected(project.error());
    if (!project->operator*()) return fail(std::string(shell::kNoProject));
    auto notes = agent::read_agents_file((*project)->value().folder);
    if (!notes) return std::unexpected(notes.error());
    return *notes ? commands::json_text(**notes) : commands::json_null();
}

}  // namespace orvane::desktop::projects
