#include "desktop/src/projects/data_folder.hpp"

#include "core/product.hpp"
#include "desktop/host/app_paths.hpp"
#include "platform/atomic_file.hpp"
#include "platform/xdg_dirs.hpp"

namespace orvane::desktop::projects {

namespace fs = std::filesystem;

Result<fs::path> data_file_path(std::string_view file_name) {
    auto folder = host::app_local_data_dir(product::kAppId);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    return *folder / file_name;
}

Result<void> save_data_file(const fs::path& file, std::string_view text) {
    const fs::path folder = file.parent_path();
    if (folder.empty() || !file.has_filename())
        return fail(std::string(kNoSettingsFolder));
    if (auto made = platform::create_private_folders(folder); !made)
        return made;
    // The program's own files are private whatever mode an older copy was left with.
    return platform::write_file_atomic(file, text, fs::perms::owner_read | fs::perms::owner_write,
                                       platform::FileMode::exact);
}

}  // namespace orvane::desktop::projects
