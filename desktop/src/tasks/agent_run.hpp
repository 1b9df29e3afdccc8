// `start_agent`: one agent task on the open project. The run holds the project-operation slot
// as an `agent` operation, works on a second handle of the project that carries a fresh draft
// store (so every replace and create becomes a draft and no project file changes), sends its
// progress to the page's channel and stores its outcome and drafts in the task registry.
#pragma once
#include "agent/records.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/shell/project_operation.hpp"

namespace orvane::desktop::tasks {

inline constexpr std::string_view kCheckAfterDrafts = "Запустите проверку после принятия черновиков";

Result<commands::JsonText> start_agent(commands::CommandContext& context, host::Invocation& call);

// The run's progress sink: each event as compact JSON, `kind` first, on the page's channel. A
// message that cannot be delivered means the page has gone: the run is asked to stop.
void emit_agent_event(host::Channel& events, std::atomic<bool>& cancel, const agent::AgentEvent& event);

}  // namespace orvane::desktop::tasks
