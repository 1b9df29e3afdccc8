// The desktop program's own data files (the recent list, the task progress): they live in
// the application's local data folder, not in the profile folder that the command line
// shares. The folder is made private (0700) at the first save and each file is written
// whole through a temporary file and a rename, private to the user (0600).
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <string_view>

namespace orvane::desktop::projects {

inline constexpr std::string_view kNoSettingsFolder = "Папка настроек не найдена";

// <local data folder>/<file_name>; the framework's error when there is no data folder.
Result<std::filesystem::path> data_file_path(std::string_view file_name);

// Replaces `file` with `text`; "Папка настроек не найдена" when the path has no folder.
Result<void> save_data_file(const std::filesystem::path& file, std::string_view text);

}  // namespace orvane::desktop::projects
