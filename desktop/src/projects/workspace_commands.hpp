// The commands that open, create, remember and close project folders.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/projects/open_folder.hpp"

namespace orvane::desktop::projects {

// Shared by opening, reopening and forgetting, so a field added here changes the arguments of all
// three commands.
struct PathArgs {
    std::string path;
};

constexpr auto json_shape(core::json::Of<PathArgs>) {
    // The key is given as text apart from the member pointer: renaming the member leaves the JSON
    // alone, while changing the text changes what callers must send.
    return commands::args_record<PathArgs>("struct PathArgs", core::json::field("path", &PathArgs::path));
}

struct CreateArgs {
    std::string path;
    // The braces value-initialise it, so a CreateArgs built from a path alone holds no
    // indeterminate starter.
    Starter starter{};
};

constexpr auto json_shape(core::json::Of<CreateArgs>) {
    using core::json::field;
    return commands::args_record<CreateArgs>("struct CreateArgs", field("path", &CreateArgs::path),
                                             field("starter", &CreateArgs::starter));
}

// The invocation is part of the common signature, but the definitions leave it unnamed and unused.
// The arguments arrive by value, so a command owns its copy.
Result<commands::JsonText> open_workspace(commands::CommandContext& context, host::Invocation& call, PathArgs args);
Result<commands::JsonText> create_workspace(commands::CommandContext& context, host::Invocation& call, CreateArgs args);
Result<commands::JsonText> open_recent_workspace(commands::CommandContext& context, host::Invocation& call,
                                                 PathArgs args);
Result<commands::JsonText> recent_workspaces(commands::CommandContext& context, host::Invocation& call);
// Answers JSON null on success, as do the two commands below; callers learn just that no error
// came back.
Result<commands::JsonText> forget_workspace(commands::CommandContext& context, host::Invocation& call, PathArgs args);
Result<commands::JsonText> open_project_html(commands::CommandContext& context, host::Invocation& call,
                                             ProjectArgs args);
Result<commands::JsonText> close_workspace(commands::CommandContext& context, host::Invocation& call);

}  // namespace orvane::desktop::projects
