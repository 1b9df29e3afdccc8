/*
 * Binds the two update jobs to the page's command rows. Each body runs as a pool command, reads
 * its arguments if it has any, calls the job with the shared settings and turns the outcome into
 * JSON text or an error.
 */
#include "desktop/src/updates/updates_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/updates/update_save.hpp"

#include <memory>

namespace orvane::desktop::updates {
namespace {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

Result<JsonText> check(const UpdateSettings& settings) {
    auto check = check_veltra_update_job(settings);
    if (!check)
        return error_of(check);
    return commands::json_text(*check);
}

struct SaveArgs {
    std::string version;
    std::filesystem::path destination;
};

// Names the keys a save needs; a call without the second one answers "command save_veltra_update
// missing required key destination".
constexpr auto json_shape(core::json::Of<SaveArgs>) {
    using core::json::field;
    return commands::args_record<SaveArgs>("struct SaveArgs", field("version", &SaveArgs::version),
                                           field("destination", &SaveArgs::destination));
}

Result<JsonText> save(const UpdateSettings& settings, const SaveArgs& args) {
    if (auto saved = save_veltra_update_job(settings, args.version, args.destination); !saved)
        return error_of(saved);
    // A finished save has nothing to report, so the page receives null as its success answer.
    return commands::json_null();
}

}  // namespace

commands::CommandRows updates_commands(UpdateSettings settings) {
    using commands::BlockingBody;
    using commands::CommandKind;
    // The rows outlive this call, so both bodies share ownership of one constant copy of the
    // settings and hold no reference to the parameter.
    auto shared = std::make_shared<const UpdateSettings>(std::move(settings));
    return {
        {"check_veltra_update", CommandKind::pool, {}, BlockingBody([shared](CommandContext&, host::Invocation&) {
             return check(*shared);
         })},
        {"save_veltra_update", CommandKind::pool, commands::arg_keys<SaveArgs>(),
         BlockingBody([shared](CommandContext&, host::Invocation& call) -> Result<JsonText> {
             auto args = commands::read_args<SaveArgs>(call);
             if (!args)
                 return error_of(args);
             return save(*shared, *args);
         })},
    };
}

}  // namespace orvane::desktop::updates
