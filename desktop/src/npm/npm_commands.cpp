/*
 * Tells the page whether Node.js and npm can be found, and installs a project's dependencies with
 * them. An install passes its checks in turn, the window, the project and then the tools, and each
 * failure ends it with its own error before a process is started. The process is entered in the
 * shared child registry when it starts.
 */
#include "desktop/src/npm/npm_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/npm/npm_install.hpp"
#include "desktop/src/npm/npm_rules.hpp"
#include "desktop/src/projects/open_folder.hpp"

#include <memory>

namespace orvane::desktop::npm {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

constexpr std::string_view kMainWindowOnly = "Откройте зависимости в главном окне Veltra";
constexpr std::string_view kNeedNode = "Нужны установленные Node.js и npm";

Result<JsonText> npm_available(CommandContext&, host::Invocation&) {
    // The answer holds only for this moment, so `install_npm` searches again for itself.
    return JsonText{find_node_npm() ? "true" : "false"};
}

// The operation is held from before the project is looked at until the install has ended;
// npm is awaited on the blocking pool, so the runtime's own threads stay free meanwhile.
asio::awaitable<Result<JsonText>> install_npm(CommandContext& context, host::Invocation& call,
                                              projects::ProjectArgs args) {
    if (call.window != "main")
        co_return fail(std::string(kMainWindowOnly));
    auto work = projects::begin_project_work(context.local, projects::DependenciesOperation{}, args.project);
    if (!work)
        co_return error_of(work);
    auto tools = find_node_npm();
    if (!tools)
        co_return fail(std::string(kNeedNode));

    // A separate reference lets the callback capture just the registry. It returns the entry as a
    // shared pointer, so whoever runs npm decides how long to keep it.
    shell::ChildRegistry& children = context.children;
    InstallRun run{
        .root = work->root, .tools = std::move(*tools), .registry = npm_registry(), .on_start = [&children](int pid) {
            return std::make_shared<shell::ChildRegistry::Entry>(children.add(pid));
        }};
    // Capturing `run` by reference works because the coroutine is suspended here, with its frame
    // and locals alive, until the blocking job has ended. `work` stays held for the same reason.
    co_return co_await context.runtime.blocking<JsonText>([&run]() -> Result<JsonText> {
        if (auto installed = install_dependencies(run); !installed)
            return error_of(installed);
        return commands::json_null();
    });
}

}  // namespace

commands::CommandRows npm_commands() {
    return {
        commands::row("install_npm", CommandKind::async, install_npm),
        {"npm_available", CommandKind::sync, {}, npm_available},
    };
}

}  // namespace orvane::desktop::npm
