// The remembered project folders, newest first, in `recent-projects.json` of the desktop
// program's local data folder: a compact JSON array of canonical root paths, at most 12
// entries and 65,536 bytes. The caller holds the recent-list lock from the load to the save,
// so each read-modify-write of the list is whole; the file belongs to this program alone.
#pragma once
#include "core/result.hpp"
#include "desktop/src/projects/data_folder.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::desktop::projects {

inline constexpr std::string_view kRecentFileName = "recent-projects.json";
inline constexpr std::size_t kMaxRecentBytes = 65'536;
inline constexpr std::size_t kMaxRecentProjects = 12;
inline constexpr std::string_view kRecentTooLarge = "Список проектов превышает допустимый размер";

// The file's place in the application's local data folder (data_folder.hpp).
Result<std::filesystem::path> recent_projects_path();

// The listed paths in file order: a missing file is an empty list; entries that are not
// absolute or hold a zero byte are dropped without an error; the first 12 are kept.
Result<std::vector<std::string>> load_recent_projects(const std::filesystem::path& file);

// Rewrites the whole file through save_data_file, so a failed save leaves the old file whole.
Result<void> save_recent_projects(const std::filesystem::path& file, const std::vector<std::string>& paths);

// Puts `root` first (removing every entry that is the same root), keeps 12 and saves.
Result<void> remember_project(const std::string& root, const std::filesystem::path& file,
                              std::vector<std::string> paths);

// Removes every entry that is the same root as `path` and saves, also when none was listed.
Result<void> forget_project(std::string_view path, const std::filesystem::path& file, std::vector<std::string> paths);

// The path and its short name: the folder's own name (invalid UTF-8 replaced), or the whole
// path when it has none ("/", or a path that ends in "..").
std::pair<std::string, std::string> project_label(std::string_view path);

}  // namespace orvane::desktop::projects
