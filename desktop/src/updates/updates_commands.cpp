#include "desktop/src/updates/updates_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/updates/update_save.hpp"

namespace orvane::desktop::updates {
namespace {

using commands::CommandContext;
using commands::JsonText;
using commands::error_of;

Result<JsonText> check(CommandContext& context, host::Invocation&) {
    auto check = check_veltra_update_job(context.updates);
    if (!check) return error_of(check);
    return commands::json_text(*check);
}

struct SaveArgs {
    std::string version;
    std::filesystem::path destination;
};

constexpr auto json_shape(core::json::Of<SaveArgs>) {
    using core::json::field;
    return commands::args_record<SaveArgs>("struct SaveArgs", field("version", &SaveArgs::version),
                                           field("destination", &SaveArgs::destination));
}

Result<JsonText> save(CommandContext& context, host::Invocation&, SaveArgs args) {
    if (auto saved = save_veltra_update_job(context.updates, args.version, args.destination); !saved)
        return error_of(saved);
    return commands::json_null();
}

}  // namespace

commands::CommandRows updates_commands() {
    using commands::BlockingBody;
    using commands::CommandKind;
    return {
        {"check_veltra_update", CommandKind::pool, {}, BlockingBody(check)},
        commands::row("save_veltra_update", CommandKind::pool, save),
    };
}

}  // namespace orvane::desktop::updates
