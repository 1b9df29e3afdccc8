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

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<fs::path> autostart_folders() {
    std::vector<fs::path> folders;
    if (auto home = platform::xdg_base_dir(platform::XdgBase::config)) folders.push_back(*home / "autostart");
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = dirs && *dirs ? dirs : "/etc/xdg";
    while (!rest.empty()) {
        const std::string_view dir = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(rest.size(), dir.size() + 1));
        if (dir.starts_with('/')) folders.push_back(fs::path(dir) / "autostart");
    }
    return folders;
}

std::optional<std::string> autostart_name(std::string_view entry, std::string_view file_name) {
    bool in_entry = false, hidden = false;
    std::optional<std::string> name;
    while (!entry.empty()) {
        const std::string_view line = trim_spaces(entry.substr(0, entry.find('\n')));
        entry.remove_prefix(std::min(entry.size(), entry.substr(0, entry.find('\n')).size() + 1));
        if (line.starts_with('[')) {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!in_entry || equals == line.npos) continue;
        const std::string_view key = trim_spaces(line.substr(0, equals)), value = trim_spaces(line.substr(equals + 1));
        if (key == "Hidden") hidden = value == "true";
        if (key == "Name" && !name) name = std::string(value);
    }
    if (hidden) return std::nullopt;
    if (name && !name->empty()) return name;
    if (file_name.ends_with(kDesktopSuffix)) file_name.remove_suffix(kDesktopSuffix.size());
    return std::string(file_name);
}

std::vector<std::string> autostart_names(const std::vector<fs::path>& folders, AutostartLimits limits) {
    std::map<std::string, std::optional<std::string>> entries;  // file name -> its name, none if hidden
    for (const auto& folder : folders) {
        std::error_code error;
        std::size_t seen = 0;
        for (fs::directory_iterator it(folder, error), end; !error && it != end && seen < limits.entries_per_folder;
             it.increment(error), ++seen) {
            const std::string file_name = it->path().filename().string();
            if (!file_name.ends_with(kDesktopSuffix) || entries.contains(file_name)) continue;
            std::error_code ignored;
            if (!it->is_regular_file(ignored) || it->file_size(ignored) > limits.entry_bytes) continue;
            auto text = platform::read_file_head(it->path(), limits.entry_bytes);
            if (!text || !*text || (*text)->size() > limits.entry_bytes) continue;
            entries.emplace(file_name, autostart_name(**text, file_name));
        }
    }
    std::vector<std::string> names;
    for (auto& [file, name] : entries)
        if (name) names.push_back(std::move(*name));
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() > limits.names) names.resize(limits.names);
    return names;
}

}  // namespace orvane::desktop::system
