/*
 * Connects the page's command names to the system tools and turns what they return into JSON text.
 * The dispatcher gets its rows from `system_commands`, and a handler with arguments receives them
 * as a struct whose `json_shape` ties JSON keys to members. The handler calls its tool with the
 * parts of `CommandContext` it needs, passes a failure on through `error_of` and encodes a
 * success. Handlers keep no state of their own; what lasts between calls, such as the power lock
 * or the child registry, belongs to the context.
 */
#include "desktop/src/system/system_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/system/ssh_client.hpp"
#include "agent/records.hpp"
#include "desktop/src/system/ssh_preview.hpp"
#include "desktop/src/system/terminal.hpp"
#include "desktop/src/system/system_report_tool.hpp"

namespace orvane::desktop::system {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

struct InspectSshArgs {
    std::string host;
    SshCheck check;
};

// Takes a tag instead of a value. The struct is the tag's template argument, so argument-dependent
// lookup can reach this overload from another namespace; it has to stay beside the struct for
// that.
constexpr auto json_shape(core::json::Of<InspectSshArgs>) {
    using core::json::field;
    return commands::args_record<InspectSshArgs>("struct InspectSshArgs", field("host", &InspectSshArgs::host),
                                                 field("check", &InspectSshArgs::check));
}

struct SshPreviewArgs {
    std::string host;
    std::string remote;
    std::string project;
    std::string file;
};

constexpr auto json_shape(core::json::Of<SshPreviewArgs>) {
    using core::json::field;
    return commands::args_record<SshPreviewArgs>(
        "struct SshPreviewArgs", field("host", &SshPreviewArgs::host), field("remote", &SshPreviewArgs::remote),
        field("project", &SshPreviewArgs::project), field("file", &SshPreviewArgs::file));
}

struct ChangePowerArgs {
    std::string expected;
    std::string target;
};

constexpr auto json_shape(core::json::Of<ChangePowerArgs>) {
    using core::json::field;
    return commands::args_record<ChangePowerArgs>("struct ChangePowerArgs",
                                                  field("expected", &ChangePowerArgs::expected),
                                                  field("target", &ChangePowerArgs::target));
}

struct RunTerminalArgs {
    std::string script;
    agent::Mode mode = agent::Mode::read_only;
    host::ChannelPtr output;  // nothing is ever sent on it: it is let go with the call
};

constexpr auto json_shape(core::json::Of<RunTerminalArgs>) {
    using core::json::field;
    // A mode the decoder does not know, such as "root", is refused as an invalid type for key
    // mode, before the job is reached.
    return commands::args_record<RunTerminalArgs>("struct RunTerminalArgs", field("script", &RunTerminalArgs::script),
                                                  field("mode", &RunTerminalArgs::mode),
                                                  field("output", &RunTerminalArgs::output));
}

Result<JsonText> ssh_available_command(CommandContext&, host::Invocation&) {
    // The bare word is already a complete JSON document, so it is wrapped without encoding.
    return JsonText{ssh_available() ? "true" : "false"};
}

// The check runs the system's client, a child process: the task waits for it on the pool.
asio::awaitable<Result<JsonText>> inspect_ssh_command(CommandContext& context, host::Invocation&, InspectSshArgs args) {
    // The lambda refers to `args` instead of copying it. That holds because `args` is a by-value
    // parameter, kept in the coroutine's frame while it is suspended here; as a reference
    // parameter it could dangle.
    co_return co_await context.runtime.blocking<JsonText>([&]() -> Result<JsonText> {
        auto result = inspect_ssh(context.children, args.host, args.check);
        if (!result)
            return error_of(result);
        return commands::json_text(*result);
    });
}

Result<JsonText> ssh_preview_file_command(CommandContext& context, host::Invocation&, SshPreviewArgs args) {
    // Called directly, although it may wait for a child process: the row is registered as
    // `CommandKind::pool`, so the handler needs no `runtime.blocking` of its own.
    auto preview = ssh_preview_file(context.local, context.children, args.host, args.remote, args.project, args.file);
    if (!preview)
        return error_of(preview);
    return commands::json_text(*preview);
}

// The report comes from a helper program, a child process: the task waits for it on the pool.
asio::awaitable<Result<JsonText>> diagnose_performance_command(CommandContext& context, host::Invocation&) {
    co_return co_await context.runtime.blocking<JsonText>([&]() -> Result<JsonText> {
        // Found first, so that without a program folder no child is started.
        auto folder = program_folder();
        if (!folder)
            return error_of(folder);
        auto answer = diagnose_performance(context.children, *folder);
        if (!answer)
            return error_of(answer);
        // The answer is JSON text put together by `diagnose_performance`; encoding it again would
        // turn the object into one quoted string.
        return JsonText{std::move(*answer)};
    });
}

Result<JsonText> change_power_mode_command(CommandContext& context, host::Invocation&, ChangePowerArgs args) {
    // The context's power lock and dialogs go along, so locking and asking the user are left to
    // `change_power_mode`.
    auto status = change_power_mode(context.local.power_lock, context.dialogs, args.expected, args.target);
    if (!status)
        return error_of(status);
    // Two layers: the outer result says whether the call failed, the inner value may be absent. A
    // success without a status reaches the page as null, not as an error.
    return *status ? commands::json_text(**status) : commands::json_null();
}

Result<JsonText> terminal_available_command(CommandContext&, host::Invocation&) {
    return JsonText{terminal_available() ? "true" : "false"};
}

Result<JsonText> run_terminal_command(CommandContext& context, host::Invocation&, RunTerminalArgs args) {
    // The job ends in an error on every path, so the page gets that error's text; null stands for
    // a success, which the job does not produce.
    auto ran = run_terminal_job(context.local, args.script);
    if (!ran)
        return error_of(ran);
    return commands::json_null();
}

struct SettingsArgs {
    std::string section;
};

constexpr auto json_shape(core::json::Of<SettingsArgs>) {
    using core::json::field;
    return commands::args_record<SettingsArgs>("struct SettingsArgs", field("section", &SettingsArgs::section));
}

// The sections and how each opens are the host's (desktop/host/settings_pages.hpp).
Result<JsonText> open_system_settings(CommandContext& context, host::Invocation&, SettingsArgs args) {
    // The section goes on unchecked: the opener refuses one it does not know, and its text becomes
    // the command's error.
    if (auto opened = context.opener.open_settings(args.section); !opened)
        return error_of(opened);
    return commands::json_null();
}

}  // namespace

// Handlers with arguments go through `commands::row`; those without are written out with an empty
// third member. The kind has to match the handler's form: the two coroutines are `async`, the
// plain functions `sync` or `pool`. Moving a `pool` handler that waits for a child to `sync` would
// lose the pool it relies on.
commands::CommandRows system_commands() {
    return {
        commands::row("inspect_ssh", CommandKind::async, inspect_ssh_command),
        commands::row("open_system_settings", CommandKind::sync, open_system_settings),
        commands::row("run_terminal", CommandKind::pool, run_terminal_command),
        {"ssh_available", CommandKind::sync, {}, ssh_available_command},
        commands::row("ssh_preview_file", CommandKind::pool, ssh_preview_file_command),
        {"terminal_available", CommandKind::sync, {}, terminal_available_command},
        commands::row("windows_change_power", CommandKind::pool, change_power_mode_command),
        {"windows_diagnose", CommandKind::async, {}, commands::AsyncBody(diagnose_performance_command)},
    };
}

}  // namespace orvane::desktop::system
