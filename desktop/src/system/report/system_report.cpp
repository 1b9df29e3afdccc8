#include "desktop/src/system/report/system_report.hpp"

#include "platform/xdg_dirs.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

namespace orvane::desktop::system {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDesktopSuffix = ".desktop";

}  // namespace

std::vector<fs::path> autostart_folders() {
    std::vector<fs::path> folders;
    if (auto home = platform::xdg_base_dir(platform::XdgBase::config))
        folders.push_back(*home / "autostart");
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = dirs && *dirs ? dirs : "/etc/xdg";
    while (!rest.empty()) {
        const std::string_view dir = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
        if (dir.starts_with('/'))
            folders.push_back(fs::path(dir) / "autostart");
    }
    return folders;
}

std::vector<std::string> autostart_names(const std::vector<fs::path>& folders, const AutostartSession& session,
                                         AutostartLimits limits) {
    std::map<std::string, std::optional<std::string>> entries;  // file name -> its name, none if hidden
    for (const auto& folder : folders) {
        std::error_code error;
        std::size_t seen = 0;
        for (fs::directory_iterator it(folder, error), end; !error && it != end && seen < limits.entries_per_folder;
             it.increment(error), ++seen) {
            const std::string file_name = it->path().filename().string();
            if (!file_name.ends_with(kDesktopSuffix) || entries.contains(file_name))
                continue;
            std::error_code ignored;
            if (!it->is_regular_file(ignored) || it->file_size(ignored) > limits.entry_bytes)
                continue;
            auto text = platform::read_file_head(it->path(), limits.entry_bytes);
            if (!text || !*text || (*text)->size() > limits.entry_bytes)
                continue;
            entries.emplace(file_name, autostart_name(**text, file_name, session));
        }
    }
    std::vector<std::string> names;
    for (auto& [file, name] : entries)
        if (name)
            names.push_back(std::move(*name));
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() > limits.names)
        names.resize(limits.names);
    return names;
}

}  // namespace orvane::desktop::system
