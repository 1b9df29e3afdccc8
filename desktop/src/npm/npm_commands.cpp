#include "desktop/src/npm/npm_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/npm/npm_install.hpp"
#include "desktop/src/npm/npm_rules.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/projects/project_idle.hpp"

#include <memory>

namespace orvane::desktop::npm {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::JsonText;

constexpr std::string_view kMainWindowOnly = "Откройте зависимости в главном окне Veltra";
constexpr std::string_view kNeedNode = "Нужны установленные Node.js и npm";

Result<JsonText> npm_available(CommandContext&, host::Invocation&) {
    return JsonText{find_node_npm() ? "true" : "false"};
}

// The operation is held from before the project is looked at until the install has ended;
// npm is awaited on the blocking pool, so the runtime's own threads stay free meanwhile.
asio::awaitable<Result<JsonText>> install_npm(CommandContext& context, host::Invocation& call) {
    auto project = commands::Args(call).get<std::string>("project");
    if (!project) co_return std::unexpected(project.error());
    if (call.window != "main") co_return fail(std::string(kMainWindowOnly));
    auto operation = projects::begin_project_operation(context.local, projects::DependenciesOperation{});
    if (!operation) co_return std::unexpected(operation.error());
    auto root = projects::expect_open_project(context.local, *project);
    if (!root) co_return std::unexpected(root.error());
    auto tools = find_node_npm();
    if (!tools) co_return fail(std::string(kNeedNode));

    shell::ChildRegistry& children = context.children;
    InstallRun run{.root = *root,
                   .tools = std::move(*tools),
                   .registry = npm_registry(),
                   .on_start = [&children](int pid) {
                       return std::make_shared<shell::ChildRegistry::Entry>(children.add(pid));
                   }};
    co_return co_await context.runtime.blocking<JsonText>([&run]() -> Result<JsonText> {
        if (auto installed = install_dependencies(run); !installed) return std::unexpected(installed.error());
        return commands::json_null();
    });
}

}  // namespace

commands::CommandRows npm_commands() {
    return {
        {"install_npm", CommandKind::async, {"project"}, commands::AsyncBody(install_npm)},
        {"npm_available", CommandKind::sync, {}, npm_available},
    };
}

}  // namespace orvane::desktop::npm
