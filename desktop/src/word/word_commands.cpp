#include "desktop/src/word/word_commands.hpp"

#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/word/docx_file.hpp"

namespace orvane::desktop::word {
namespace {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

Result<JsonText> open_word(CommandContext& context, host::Invocation&) {
    auto document = open_word_job(context.dialogs);
    if (!document)
        return error_of(document);
    return *document ? commands::json_text(**document) : commands::json_null();
}

struct SaveWordArgs {
    std::string text;
};

constexpr auto json_shape(core::json::Of<SaveWordArgs>) {
    return commands::args_record<SaveWordArgs>("struct SaveWordArgs", core::json::field("text", &SaveWordArgs::text));
}

Result<JsonText> save_word(CommandContext& context, host::Invocation&, SaveWordArgs args) {
    auto saved = save_word_job(context.dialogs, args.text);
    if (!saved)
        return error_of(saved);
    return *saved ? commands::json_text(**saved) : commands::json_null();
}

}  // namespace

commands::CommandRows word_commands() {
    using commands::CommandKind;
    return {
        {"open_word", CommandKind::pool, {}, open_word},
        commands::row("save_word", CommandKind::pool, save_word),
    };
}

}  // namespace orvane::desktop::word
