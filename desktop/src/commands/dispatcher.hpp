// The back end's one entry for the page's calls, `Dispatcher::handle_invoke`: the main-window
// guard, then the command table. A name that is no command is left unhandled (the host answers "Command <name> not
// found"); every other call is answered exactly once, also when its body throws.
//
// The host admits calls only from the main view's own embedded page (its token, its pages);
// the label check here is a second gate behind that one.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/shell/desktop_app.hpp"

#include <span>
#include <string_view>

namespace orvane::desktop::commands {

inline constexpr std::string_view kMainWindowOnly = "Команды Veltra доступны в главном окне";
inline constexpr std::string_view kMainLabel = "main";

// The rows sorted by name; a name given twice is an error naming it.
Result<CommandRows> sorted_table(CommandRows rows);

class Dispatcher {
public:
    // `table` must come from sorted_table.
    Dispatcher(CommandContext& context, CommandRows table);

    // The command handler: a call from any window but the main one is refused, one that names
    // no command is left unhandled (false), and any other is started on its row's way.
    bool handle_invoke(host::Invocation& call);

    std::span<const CommandRow> table() const { return table_; }

private:
    const CommandRow* find(std::string_view name) const;
    void start(const CommandRow& row, host::Invocation& incoming);
    CommandContext& context_;
    CommandRows table_;
};

// The program's command handler over `table` (from command_table()): a context over the
// services and a dispatcher, kept alive by the handler.
host::CommandHandler make_command_handler(const shell::Services& services, CommandRows table);

}  // namespace orvane::desktop::commands
