// save_browser_file: a file that a site offers, saved with the program's own HTTP client.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/site_download.hpp"
#include "desktop/src/commands/command_context.hpp"

namespace orvane::desktop::browser {
namespace {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

struct SaveArgs {
    std::string address;
    std::filesystem::path destination;
    std::optional<bool> browser_session;
};

// The JSON key browserSession fills browser_session; the other two keys are spelled like their
// members.
constexpr auto json_shape(core::json::Of<SaveArgs>) {
    using core::json::field;
    return commands::args_record<SaveArgs>("struct SaveArgs", field("address", &SaveArgs::address),
                                           field("destination", &SaveArgs::destination),
                                           field("browserSession", &SaveArgs::browser_session));
}

// Runs the download to its end before returning, so the calling thread is held meanwhile. An empty
// browser_session counts as false.
Result<JsonText> save_browser_file(CommandContext& context, host::Invocation&, SaveArgs args) {
    auto saved =
        download_site_file(context.windows, args.address, args.destination, args.browser_session.value_or(false));
    if (!saved)
        return error_of(saved);
    // Success carries no data: the caller gets JSON null, and a failed download is passed on as
    // its error.
    return commands::json_null();
}

}  // namespace

commands::CommandRows download_commands() {
    // The handler returns a plain Result, not an awaitable, hence the pool kind where the form
    // commands use async.
    return {commands::row("save_browser_file", commands::CommandKind::pool, save_browser_file)};
}

}  // namespace orvane::desktop::browser
