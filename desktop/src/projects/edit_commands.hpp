// The synchronous commands of the open project's files and notes, and `stop_agent`.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/projects/workspace_commands.hpp"

namespace orvane::desktop::projects {

// The edit's texts are wiped once it is staged.
struct EditArgs {
    std::string path;
    std::string expected;
    std::string original;
    std::string draft;
};

constexpr auto json_shape(core::json::Of<EditArgs>) {
    using core::json::field;
    return commands::args_record<EditArgs>("struct EditArgs", field("path", &EditArgs::path),
                                           field("expected", &EditArgs::expected),
                                           field("original", &EditArgs::original), field("draft", &EditArgs::draft));
}

struct NotesArgs {
    std::string text;
};

constexpr auto json_shape(core::json::Of<NotesArgs>) {
    return commands::args_record<NotesArgs>("struct NotesArgs", core::json::field("text", &NotesArgs::text));
}

Result<commands::JsonText> read_file(commands::CommandContext& context, host::Invocation& call, PathArgs args);
Result<commands::JsonText> apply_edit(commands::CommandContext& context, host::Invocation& call, EditArgs args);
Result<commands::JsonText> undo_edit(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> create_project_notes(commands::CommandContext& context, host::Invocation& call,
                                                NotesArgs args);
Result<commands::JsonText> read_project_notes(commands::CommandContext& context, host::Invocation& call);
Result<commands::JsonText> stop_agent(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::projects
