/*
 * Keeps the list of remembered folders as JSON on disk and derives a short name for showing one.
 * Remembering and forgetting take a list loaded earlier, by value, change that copy and pass it to
 * the one function that writes. Neither reads the file again, so a stale list would overwrite
 * newer entries. The size limits apply on reading as well as on writing.
 */
#include "desktop/src/projects/recent_projects.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "platform/beneath.hpp"
#include "platform/xdg_dirs.hpp"
#include "desktop/src/shell/root_path.hpp"
#include "desktop/src/commands/path_text.hpp"

#include <algorithm>

namespace orvane::desktop::projects {
namespace {

namespace fs = std::filesystem;

void drop_root(std::vector<std::string>& paths, std::string_view root) {
    std::erase_if(paths, [&](const std::string& listed) { return same_root(listed, root); });
}

}  // namespace

Result<fs::path> recent_projects_path() { return data_file_path(kRecentFileName); }

Result<std::vector<std::string>> load_recent_projects(const fs::path& file) {
    auto bytes = platform::read_file_head(file, kMaxRecentBytes);
    if (!bytes)
        return std::unexpected(std::move(bytes.error()));
    // No value means there is no file. A file of zero bytes does have a value, goes on to the JSON
    // reader and fails there.
    if (!*bytes)
        return std::vector<std::string>{};
    if ((*bytes)->size() > kMaxRecentBytes)
        return fail(std::string(kRecentTooLarge));
    auto paths = core::json::read<std::vector<std::string>>(**bytes);
    if (!paths)
        return std::unexpected(std::move(paths.error()));
    // Filtering comes before the cut, so a dropped entry does not use up one of the 12 places.
    std::erase_if(*paths, [](const std::string& path) { return !platform::check_absolute_path(path); });
    if (paths->size() > kMaxRecentProjects)
        paths->resize(kMaxRecentProjects);
    return paths;
}

Result<void> save_recent_projects(const fs::path& file, const std::vector<std::string>& paths) {
    std::string text = "[";
    for (const auto& path : paths) {
        // The writer would put U+FFFD in place of bad bytes, remembering another folder.
        if (!core::is_valid_utf8(path))
            return fail(std::string(commands::kPathNotUtf8));
        if (text.size() > 1)
            text.push_back(',');
        core::json::write_string(text, path);
    }
    text.push_back(']');
    // Brackets, quotes, commas and escapes count too: a single plain path may have 65,532 bytes,
    // since the four characters around it fill the rest.
    if (text.size() > kMaxRecentBytes)
        return fail(std::string(kRecentTooLarge));
    return save_data_file(file, text);
}

Result<void> remember_project(const std::string& root, const fs::path& file, std::vector<std::string> paths) {
    drop_root(paths, root);
    paths.insert(paths.begin(), root);
    if (paths.size() > kMaxRecentProjects)
        paths.resize(kMaxRecentProjects);
    return save_recent_projects(file, paths);
}

Result<void> forget_project(std::string_view path, const fs::path& file, std::vector<std::string> paths) {
    drop_root(paths, path);
    return save_recent_projects(file, paths);
}

std::pair<std::string, std::string> project_label(std::string_view path) {
    std::string_view name = path;
    // "/home/u/site/." loses "/." and becomes "/home/u/site"; "/" ends up empty and falls back to
    // the whole path below.
    while (name.ends_with('/') || name.ends_with("/."))
        name.remove_suffix(name.ends_with('/') ? 1 : 2);
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name.empty() || name == "." || name == "..")
        name = path;
    return {std::string(path), core::utf8_lossy(name)};
}

}  // namespace orvane::desktop::projects
