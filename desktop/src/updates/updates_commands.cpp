#include "desktop/src/updates/updates_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/updates/update_save.hpp"

#include <memory>

namespace orvane::desktop::updates {
namespace {

using commands::CommandContext;
using commands::JsonText;

Result<JsonText> check(const UpdateSettings& settings) {
    auto check = check_veltra_update_job(settings);
    if (!check) return std::unexpected(std::move(check.error()));
    return commands::json_text(*check);
}

Result<JsonText> save(const UpdateSettings& settings, host::Invocation& call) {
    const commands::Args args(call);
    auto version = args.get<std::string>("version");
    if (!version) return std::unexpected(std::move(version.error()));
    auto destination = args.get<std::filesystem::path>("destination");
    if (!destination) return std::unexpected(std::move(destination.error()));
    if (auto saved = save_veltra_update_job(settings, *version, *destination); !saved)
        return std::unexpected(std::move(saved.error()));
    return commands::json_null();
}

}  // namespace

commands::CommandRows updates_commands(UpdateSettings settings) {
    using commands::BlockingBody;
    using commands::CommandKind;
    auto shared = std::make_shared<const UpdateSettings>(std::move(settings));
    return {
        {"check_veltra_update", CommandKind::pool, {},
         BlockingBody([shared](CommandContext&, host::Invocation&) { return check(*shared); })},
        {"save_veltra_update", CommandKind::pool, {"version", "destination"},
         BlockingBody([shared](CommandContext&, host::Invocation& call) { return save(*shared, call); })},
    };
}

}  // namespace orvane::desktop::updates
