// save_browser_file: a file that a site offers, saved with the program's own HTTP client.
#include "desktop/src/browser/browser_commands.hpp"

namespace orvane::desktop::browser {

commands::CommandRows download_commands() { return {}; }

}  // namespace orvane::desktop::browser
