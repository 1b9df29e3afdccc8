/*
 * Joins the rows of the window, reading, form and download commands into one list, in that order,
 * moving each row out of its part.
 */
#include "desktop/src/browser/browser_commands.hpp"

namespace orvane::desktop::browser {

commands::CommandRows browser_commands() {
    commands::CommandRows rows;
    for (commands::CommandRows (*part)() : {window_commands, reading_commands, form_commands, download_commands}) {
        auto more = part();
        rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return rows;
}

}  // namespace orvane::desktop::browser
