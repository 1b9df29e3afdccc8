// save_browser_file: a file that a site offers, saved with the program's own HTTP client.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/site_download.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"

namespace orvane::desktop::browser {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::JsonText;

Result<JsonText> save_browser_file(CommandContext& context, host::Invocation& call) {
    Args args(call);
    auto address = args.get<std::string>("address");
    if (!address) return std::unexpected(address.error());
    auto destination = args.get<std::filesystem::path>("destination");
    if (!destination) return std::unexpected(destination.error());
    auto session = args.get<std::optional<bool>>("browserSession");
    if (!session) return std::unexpected(session.error());
    auto saved = download_site_file(context.windows, *address, *destination, session->value_or(false));
    if (!saved) return std::unexpected(saved.error());
    return commands::json_null();
}

}  // namespace

commands::CommandRows download_commands() {
    return {{"save_browser_file", commands::CommandKind::pool, {"address", "destination", "browserSession"},
             save_browser_file}};
}

}  // namespace orvane::desktop::browser
