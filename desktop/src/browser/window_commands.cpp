// preview_site, browser_navigation, browser_focus and open_site.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/preview_windows.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/browser/page_records.hpp"

namespace orvane::desktop::browser {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::CommandKind;
using commands::JsonText;

asio::awaitable<Result<JsonText>> preview_site(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto address = args.get<std::string>("address");
    if (!address) co_return std::unexpected(address.error());
    auto interactive = args.get<std::optional<bool>>("interactive");
    if (!interactive) co_return std::unexpected(interactive.error());
    auto opened = open_preview_window(context.windows, *address, interactive->value_or(false));
    if (!opened) co_return std::unexpected(opened.error());
    co_return commands::json_null();
}

// Back and forward are the page's history steps, handed over and not waited for.
asio::awaitable<Result<JsonText>> browser_navigation(CommandContext& context, host::Invocation& call) {
    auto action = Args(call).get<NavigationAction>("action");
    if (!action) co_return std::unexpected(action.error());
    auto label = current_preview_window(context.windows);
    if (!label) co_return std::unexpected(label.error());
    Result<void> stepped;
    switch (*action) {
    case NavigationAction::back: stepped = context.windows.go_back(*label); break;
    case NavigationAction::forward: stepped = context.windows.go_forward(*label); break;
    case NavigationAction::reload: stepped = context.windows.reload(*label); break;
    }
    if (!stepped) co_return std::unexpected(stepped.error());
    if (auto focused = context.windows.focus(*label); !focused) co_return std::unexpected(focused.error());
    co_return commands::json_null();
}

Result<JsonText> browser_focus(CommandContext& context, host::Invocation&) {
    auto label = current_preview_window(context.windows);
    if (!label) return std::unexpected(label.error());
    if (auto focused = context.windows.focus(*label); !focused) return std::unexpected(focused.error());
    return commands::json_null();
}

// Any http or https address goes to the system's browser, the host's reserved names too.
Result<JsonText> open_site(CommandContext& context, host::Invocation& call) {
    auto address = Args(call).get<std::string>("address");
    if (!address) return std::unexpected(address.error());
    auto checked = check_site_address(*address);
    if (!checked) return std::unexpected(checked.error());
    if (auto opened = context.opener.open_uri(checked->href()); !opened) return std::unexpected(opened.error());
    return commands::json_null();
}

}  // namespace

commands::CommandRows window_commands() {
    return {
        {"browser_focus", CommandKind::sync, {}, browser_focus},
        {"browser_navigation", CommandKind::async, {"action"}, browser_navigation},
        {"open_site", CommandKind::sync, {"address"}, open_site},
        {"preview_site", CommandKind::async, {"address", "interactive"}, preview_site},
    };
}

}  // namespace orvane::desktop::browser
