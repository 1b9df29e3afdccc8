// `start_agent`: one agent task on the open project. The run holds the project-operation slot
// as an `agent` operation, works on a second handle of the project that carries a fresh draft
// store (so every replace and create becomes a draft and no project file changes), sends its
// progress to the page's channel and stores its outcome and drafts in the task registry.
#pragma once
#include "agent/records.hpp"
#include "api/records.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/shell/project_operation.hpp"

namespace orvane::desktop::tasks {

inline constexpr std::string_view kCheckAfterDrafts = "Запустите проверку после принятия черновиков";

struct StartArgs {
    agent::Job job;
    api::Role role = api::Role::coder;
    std::optional<std::string> model;
    host::ChannelPtr events;
};

constexpr auto json_shape(core::json::Of<StartArgs>) {
    using core::json::field;
    return commands::args_record<StartArgs>("struct StartArgs", field("job", &StartArgs::job),
                                            field("role", &StartArgs::role), field("model", &StartArgs::model),
                                            field("events", &StartArgs::events));
}

Result<commands::JsonText> start_agent(commands::CommandContext& context, host::Invocation& call, StartArgs request);

// The run's progress sink: each event as compact JSON, `kind` first, on the page's channel. A
// message that cannot be delivered means the page has gone: the run is asked to stop.
void emit_agent_event(host::Channel& events, std::atomic<bool>& cancel, const agent::AgentEvent& event);

}  // namespace orvane::desktop::tasks
