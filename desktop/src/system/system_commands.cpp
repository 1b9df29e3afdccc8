#include "desktop/src/system/system_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/system/ssh_client.hpp"
#include "agent/records.hpp"
#include "desktop/src/system/ssh_preview.hpp"
#include "desktop/src/system/terminal.hpp"
#include "desktop/src/system/system_report_tool.hpp"

namespace orvane::desktop::system {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::CommandKind;
using commands::JsonText;

template <class T>
std::unexpected<Error> error_of(const Result<T>& result) {
    return std::unexpected(result.error());
}

// An asynchronous command whose work is one blocking job: the task waits for the pool.
// The body stays alive in the command table for as long as the program runs.
commands::AsyncBody on_pool(commands::BlockingBody body) {
    return [body = std::move(body)](CommandContext& context, host::Invocation& call)
               -> asio::awaitable<Result<JsonText>> {
        co_return co_await context.runtime.blocking<JsonText>([&] { return body(context, call); });
    };
}

Result<JsonText> ssh_available_command(CommandContext&, host::Invocation&) {
    return JsonText{ssh_available() ? "true" : "false"};
}

Result<JsonText> inspect_ssh_command(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto host = args.get<std::string>("host");
    if (!host) return error_of(host);
    auto check = args.get<SshCheck>("check");
    if (!check) return error_of(check);
    auto result = inspect_ssh(context.children, *host, *check);
    if (!result) return error_of(result);
    return commands::json_text(*result);
}

Result<JsonText> ssh_preview_file_command(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto host = args.get<std::string>("host");
    if (!host) return error_of(host);
    auto remote = args.get<std::string>("remote");
    if (!remote) return error_of(remote);
    auto project = args.get<std::string>("project");
    if (!project) return error_of(project);
    auto file = args.get<std::string>("file");
    if (!file) return error_of(file);
    auto preview = ssh_preview_file(context.local, context.children, *host, *remote, *project, *file);
    if (!preview) return error_of(preview);
    return commands::json_text(*preview);
}

Result<JsonText> diagnose_performance_command(CommandContext& context, host::Invocation&) {
    auto folder = program_folder();
    if (!folder) return error_of(folder);
    auto answer = diagnose_performance(context.children, *folder);
    if (!answer) return error_of(answer);
    return JsonText{std::move(*answer)};
}

Result<JsonText> change_power_mode_command(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto expected = args.get<std::string>("expected");
    if (!expected) return error_of(expected);
    auto target = args.get<std::string>("target");
    if (!target) return error_of(target);
    auto status = change_power_mode(context.local.power_lock, context.dialogs, *expected, *target);
    if (!status) return error_of(status);
    return *status ? commands::json_text(**status) : commands::json_null();
}

Result<JsonText> terminal_available_command(CommandContext&, host::Invocation&) {
    return JsonText{terminal_available() ? "true" : "false"};
}

// Nothing is ever sent on `output`: it is let go with the call.
Result<JsonText> run_terminal_command(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto script = args.get<std::string>("script");
    if (!script) return error_of(script);
    auto mode = args.get<agent::Mode>("mode");
    if (!mode) return error_of(mode);
    auto output = args.channel("output");
    if (!output) return error_of(output);
    auto ran = run_terminal_job(context.local, *script);
    if (!ran) return error_of(ran);
    return commands::json_null();
}

// The sections and how each opens are the host's (desktop/host/settings_pages.hpp).
Result<JsonText> open_system_settings(CommandContext& context, host::Invocation& call) {
    auto section = Args(call).get<std::string>("section");
    if (!section) return std::unexpected(section.error());
    if (auto opened = context.opener.open_settings(*section); !opened) return std::unexpected(opened.error());
    return commands::json_null();
}

}  // namespace

commands::CommandRows system_commands() {
    return {
        {"inspect_ssh", CommandKind::async, {"host", "check"}, on_pool(inspect_ssh_command)},
        {"open_system_settings", CommandKind::sync, {"section"}, open_system_settings},
        {"run_terminal", CommandKind::pool, {"script", "mode", "output"}, run_terminal_command},
        {"ssh_available", CommandKind::sync, {}, ssh_available_command},
        {"ssh_preview_file", CommandKind::pool, {"host", "remote", "project", "file"}, ssh_preview_file_command},
        {"terminal_available", CommandKind::sync, {}, terminal_available_command},
        {"windows_change_power", CommandKind::pool, {"expected", "target"}, change_power_mode_command},
        {"windows_diagnose", CommandKind::async, {}, on_pool(diagnose_performance_command)},
    };
}

}  // namespace orvane::desktop::system
