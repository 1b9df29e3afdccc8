// The page's update commands: `check_veltra_update` and `save_veltra_update`, against the
// release site and key of `settings`.
#pragma once
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/updates/update_settings.hpp"

namespace orvane::desktop::updates {

commands::CommandRows updates_commands(UpdateSettings settings);

}  // namespace orvane::desktop::updates
