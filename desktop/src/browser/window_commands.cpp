// preview_site, browser_navigation, browser_focus and open_site.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/preview_windows.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/browser/page_records.hpp"

namespace orvane::desktop::browser {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

struct PreviewArgs {
    std::string address;
    std::optional<bool> interactive;
};

constexpr auto json_shape(core::json::Of<PreviewArgs>) {
    using core::json::field;
    return commands::args_record<PreviewArgs>("struct PreviewArgs", field("address", &PreviewArgs::address),
                                              field("interactive", &PreviewArgs::interactive));
}

struct NavigationArgs {
    NavigationAction action{};
};

constexpr auto json_shape(core::json::Of<NavigationArgs>) {
    return commands::args_record<NavigationArgs>("struct NavigationArgs",
                                                 core::json::field("action", &NavigationArgs::action));
}

struct SiteArgs {
    std::string address;
};

constexpr auto json_shape(core::json::Of<SiteArgs>) {
    return commands::args_record<SiteArgs>("struct SiteArgs", core::json::field("address", &SiteArgs::address));
}

asio::awaitable<Result<JsonText>> preview_site(CommandContext& context, host::Invocation&, PreviewArgs args) {
    auto opened = open_preview_window(context.windows, args.address, args.interactive.value_or(false));
    if (!opened)
        co_return error_of(opened);
    co_return commands::json_null();
}

// Back and forward are the page's history steps, handed over and not waited for.
asio::awaitable<Result<JsonText>> browser_navigation(CommandContext& context, host::Invocation&, NavigationArgs args) {
    auto label = current_preview_window(context.windows);
    if (!label)
        co_return error_of(label);
    Result<void> stepped;
    switch (args.action) {
    case NavigationAction::back: stepped = context.windows.go_back(*label); break;
    case NavigationAction::forward: stepped = context.windows.go_forward(*label); break;
    case NavigationAction::reload: stepped = context.windows.reload(*label); break;
    }
    if (!stepped)
        co_return error_of(stepped);
    if (auto focused = context.windows.focus(*label); !focused)
        co_return error_of(focused);
    co_return commands::json_null();
}

Result<JsonText> browser_focus(CommandContext& context, host::Invocation&) {
    auto label = current_preview_window(context.windows);
    if (!label)
        return error_of(label);
    if (auto focused = context.windows.focus(*label); !focused)
        return error_of(focused);
    return commands::json_null();
}

// Any http or https address goes to the system's browser, the host's reserved names too.
Result<JsonText> open_site(CommandContext& context, host::Invocation&, SiteArgs args) {
    auto checked = check_site_address(args.address);
    if (!checked)
        return error_of(checked);
    if (auto opened = context.opener.open_uri(checked->href()); !opened)
        return error_of(opened);
    return commands::json_null();
}

}  // namespace

commands::CommandRows window_commands() {
    return {
        {"browser_focus", CommandKind::sync, {}, browser_focus},
        commands::row("browser_navigation", CommandKind::async, browser_navigation),
        commands::row("open_site", CommandKind::sync, open_site),
        commands::row("preview_site", CommandKind::async, preview_site),
    };
}

}  // namespace orvane::desktop::browser
