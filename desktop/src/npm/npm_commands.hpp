// The dependencies panel's commands: npm_available, whether Node.js with npm sits at one of
// the system's fixed places, and install_npm, the confined `npm ci` of the open project.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::npm {

commands::CommandRows npm_commands();

}  // namespace orvane::desktop::npm
