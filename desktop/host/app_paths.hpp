// Places the framework gives an application on this system.
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <string_view>

namespace orvane::desktop::host {

// The application's local data folder: $XDG_DATA_HOME/<app_id>, by default
// $HOME/.local/share/<app_id>. Not created here. Fails when neither variable names an
// absolute folder.
Result<std::filesystem::path> app_local_data_dir(std::string_view app_id);

}  // namespace orvane::desktop::host
