#include "desktop/src/word/word_commands.hpp"

#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/word/docx_file.hpp"

namespace orvane::desktop::word {
namespace {

using commands::CommandContext;
using commands::JsonText;

Result<JsonText> open_word(CommandContext& context, host::Invocation&) {
    auto document = open_word_job(context.dialogs);
    if (!document) return std::unexpected(document.error());
    return *document ? commands::json_text(**document) : commands::json_null();
}

Result<JsonText> save_word(CommandContext& context, host::Invocation& call) {
    auto text = commands::Args(call).get<std::string>("text");
    if (!text) return std::unexpected(text.error());
    auto saved = save_word_job(context.dialogs, *text);
    if (!saved) return std::unexpected(saved.error());
    return *saved ? commands::json_text(**saved) : commands::json_null();
}

}  // namespace

commands::CommandRows word_commands() {
    using commands::CommandKind;
    return {
        {"open_word", CommandKind::pool, {}, open_word},
        {"save_word", CommandKind::pool, {"text"}, save_word},
    };
}

}  // namespace orvane::desktop::word
