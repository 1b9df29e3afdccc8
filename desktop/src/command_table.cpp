// The only list of command modules, part of the program's composition root. A module that adds
// commands exports each group of them as `<group>_commands()` from a file of its own (most
// modules have one group, named after the module) and each group gets one line here, kept in
// order of the module's name; a module that needs the program's settings is given them here.
#include "desktop/src/command_table.hpp"

#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/chat/chat_commands.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/src/mcp/mcp_commands.hpp"
#include "desktop/src/npm/npm_commands.hpp"
#include "desktop/src/projects/projects_commands.hpp"
#include "desktop/src/repo_tools/git_commands.hpp"
#include "desktop/src/repo_tools/worktree_commands.hpp"
#include "desktop/src/signin/signin_commands.hpp"
#include "desktop/src/system/pointer_commands.hpp"
#include "desktop/src/system/system_commands.hpp"
#include "desktop/src/tasks/tasks_commands.hpp"
#include "desktop/src/updates/updates_commands.hpp"
#include "desktop/src/word/word_commands.hpp"

namespace orvane::desktop::commands {

Result<CommandRows> command_table() {
    CommandRows rows = updates::updates_commands(updates::production_update_settings());
    for (CommandRows (*module)() : {
             browser::browser_commands,
             chat::chat_commands,
             mcp::mcp_commands,
             npm::npm_commands,
             projects::projects_commands,
             repo_tools::git_commands,
             repo_tools::worktree_commands,
             signin::signin_commands,
             system::pointer_commands,
             system::system_commands,
             tasks::tasks_commands,
             word::word_commands,
         }) {
        auto more = module();
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return sorted_table(std::move(rows));
}

}  // namespace orvane::desktop::commands
