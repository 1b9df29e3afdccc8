#include "desktop/src/updates/updates_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/updates/update_save.hpp"

namespace orvane::desktop::updates {
namespace {

using commands::CommandContext;
using commands::JsonText;

Result<JsonText> check(CommandContext& context, host::Invocation&) {
    auto check = check_veltra_update_job(context.updates);
    if (!check) return std::unexpected(std::move(check.error()));
    return commands::json_text(*check);
}

Result<JsonText> save(CommandContext& context, host::Invocation& call) {
    const commands::Args args(call);
    auto version = args.get<std::string>("version");
    if (!version) return std::unexpected(std::move(version.error()));
    auto destination = args.get<std::filesystem::path>("destination");
    if (!destination) return std::unexpected(std::move(destination.error()));
    if (auto saved = save_veltra_update_job(context.updates, *version, *destination); !saved)
        return std::unexpected(std::move(saved.error()));
    return commands::json_null();
}

}  // namespace

commands::CommandRows updates_commands() {
    using commands::BlockingBody;
    using commands::CommandKind;
    return {
        {"check_veltra_update", CommandKind::pool, {}, BlockingBody(check)},
        {"save_veltra_update", CommandKind::pool, {"version", "destination"}, BlockingBody(save)},
    };
}

}  // namespace orvane::desktop::updates
