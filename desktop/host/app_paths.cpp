/*
 * Asks the platform layer for the application's data folder and turns an empty answer into an
 * error naming both variables.
 */
#include "desktop/host/app_paths.hpp"

#include "platform/xdg_dirs.hpp"

namespace orvane::desktop::host {

Result<std::filesystem::path> app_local_data_dir(std::string_view app_id) {
    auto folder = platform::app_data_dir(app_id);
    if (!folder)
        return fail("Unable to resolve the local data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
    return *folder;
}

}  // namespace orvane::desktop::host
