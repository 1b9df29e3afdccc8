// The Git panel's commands on the sanitised runner: the open project's remotes and whether
// Git can run the credential manager, adding origin, the access check of one address, and
// the review of the uncommitted changes.
#pragma once
#include "desktop/src/commands/command_row.hpp"

namespace orvane::desktop::repo_tools {

// git_add_origin, git_check, git_overview and git_review, all asynchronous: they await Git on the runtime.
commands::CommandRows git_commands();

}  // namespace orvane::desktop::repo_tools
