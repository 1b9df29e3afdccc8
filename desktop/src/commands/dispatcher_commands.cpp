#include "desktop/src/commands/dispatcher_commands.hpp"

#include "agent/job.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/shell/project_idle.hpp"
#include "desktop/src/shell/records.hpp"

#include <utility>

namespace orvane::desktop::commands {
namespace {

// Keeping the operation lock, the project goes and its undo list with it.
Result<JsonText> close_workspace(CommandContext& context, host::Invocation&) {
    auto idle = shell::ensure_project_idle(context.local);
    if (!idle) return std::unexpected(idle.error());
    auto project = context.local.project.lock();
    if (!project) return std::unexpected(project.error());
    (*project)->reset();
    return json_null();
}

Result<JsonText> read_project_notes(CommandContext& context, host::Invocation&) {
    auto project = context.local.project.lock();
    if (!project) return std::unexpected(project.error());
    if (!project->operator*()) return fail(std::string(shell::kNoProject));
    auto notes = agent::read_agents_file((*project)->value().folder);
    if (!notes) return std::unexpected(notes.error());
    return *notes ? json_text(**notes) : json_null();
}

// Settings sections and the pages that show them. On this platform the addresses go to the
// system's handler unchanged.
constexpr std::pair<std::string_view, std::string_view> kSettingsPages[] = {
    {"display", "ms-settings:display"},   {"network", "ms-settings:network-status"},
    {"startup", "ms-settings:startupapps"}, {"sound", "ms-settings:sound"},
    {"power", "ms-settings:powersleep"},  {"apps", "ms-settings:appsfeatures"},
};

Result<JsonText> open_system_settings(CommandContext& context, host::Invocation& call) {
    auto section = Args(call).get<std::string>("section");
    if (!section) return std::unexpected(section.error());
    for (auto [name, page] : kSettingsPages) {
        if (name != *section) continue;
        if (auto opened = context.opener.open_uri(std::string(page)); !opened)
            return std::unexpected(opened.error());
        return json_null();
    }
    return fail(std::string(kUnknownSettingsSection));
}

// The page offers the pointer panel's click only where the pointer service can work at all,
// asked the same way every pointer command asks it.
Result<JsonText> pointer_click_available(CommandContext& context, host::Invocation&) {
    return JsonText{context.pointer.available() ? "true" : "false"};
}

// Nothing on this platform serves dictation, so the page is told it is missing.
Result<JsonText> answer_false(CommandContext&, host::Invocation&) { return JsonText{"false"}; }

}  // namespace

CommandRows dispatcher_commands() {
    return {
        {"close_workspace", CommandKind::sync, {}, close_workspace},
        {"open_system_settings", CommandKind::sync, {"section"}, open_system_settings},
        {"pointer_click_available", CommandKind::sync, {}, pointer_click_available},
        {"read_project_notes", CommandKind::sync, {}, read_project_notes},
        {"voice_typing_available", CommandKind::sync, {}, answer_false},
    };
}

}  // namespace orvane::desktop::commands
