// The page's update commands: `check_veltra_update` and `save_veltra_update`.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::updates {

commands::CommandRows updates_commands();

}  // namespace orvane::desktop::updates
