#include "desktop/src/system/report/autostart_entry.hpp"

#include "platform/program_lookup.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <vector>

namespace orvane::desktop::system {
namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A value's items: the whole value for a string, the pieces between unescaped ';' for a list
// (a last empty piece, after the closing ';', is none). The escapes \s \n \t \r \\ and, in a
// list, \; stand for their characters; any other backslash stays as it is.
std::vector<std::string> items_of(std::string_view value, bool list) {
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (list && c == ';') {
            items.emplace_back();
            continue;
        }
        if (c != '\\' || i + 1 == value.size()) {
            items.back() += c;
            continue;
        }
        switch (const char next = value[++i]) {
        case 's': items.back() += ' '; break;
        case 'n': items.back() += '\n'; break;
        case 't': items.back() += '\t'; break;
        case 'r': items.back() += '\r'; break;
        case '\\': items.back() += '\\'; break;
        case ';': items.back() += list ? ";" : "\\;"; break;
        default: items.back() += std::string{'\\', next};
        }
    }
    if (list && items.back().empty())
        items.pop_back();
    return items;
}

// The keys of the [Desktop Entry] group that decide; the last of a repeated key counts, except
// Name, whose first counts.
struct EntryKeys {
    std::optional<std::string> name;
    bool hidden = false;
    bool autostart_disabled = false;
    std::optional<std::string> only_show_in, not_show_in, try_exec;
};

EntryKeys read_keys(std::string_view entry) {
    EntryKeys keys;
    bool in_entry = false;
    while (!entry.empty()) {
        const std::string_view raw = entry.substr(0, entry.find('\n'));
        entry.remove_prefix(std::min(entry.size(), raw.size() + 1));
        const std::string_view line = trim_spaces(raw);
        if (line.starts_with('[')) {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!in_entry || equals == line.npos)
            continue;
        const std::string_view key = trim_spaces(line.substr(0, equals)), value = trim_spaces(line.substr(equals + 1));
        if (key == "Name" && !keys.name)
            keys.name = std::string(value);
        else if (key == "Hidden")
            keys.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            keys.autostart_disabled = value == "false";
        else if (key == "OnlyShowIn")
            keys.only_show_in = std::string(value);
        else if (key == "NotShowIn")
            keys.not_show_in = std::string(value);
        else if (key == "TryExec")
            keys.try_exec = std::string(value);
    }
    return keys;
}

bool shown_in(const EntryKeys& keys, std::string_view current_desktop) {
    using Names = std::set<std::string, std::less<>>;
    auto set_of = [](const std::optional<std::string>& list) {
        if (!list)
            return Names();
        auto items = items_of(*list, true);
        return Names(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    };
    const Names only = set_of(keys.only_show_in), not_in = set_of(keys.not_show_in);
    while (!current_desktop.empty()) {
        const std::string_view desktop = current_desktop.substr(0, current_desktop.find(':'));
        current_desktop.remove_prefix(std::min(current_desktop.size(), desktop.size() + 1));
        if (desktop.empty())
            continue;
        if (only.contains(desktop))
            return true;
        if (not_in.contains(desktop))
            return false;
    }
    return !keys.only_show_in;
}

bool program_there(std::string_view try_exec, std::string_view path) {
    const std::string program = items_of(try_exec, false).front();
    if (program.empty())
        return false;
    if (program.front() == '/')
        return platform::is_executable_file(program);
    if (program.find('/') != std::string::npos)
        return false;
    while (!path.empty()) {
        const std::string_view folder = path.substr(0, path.find(':'));
        path.remove_prefix(std::min(path.size(), folder.size() + 1));
        if (folder.starts_with('/') && platform::is_executable_file(std::filesystem::path(folder) / program))
            return true;
    }
    return false;
}

}  // namespace

AutostartSession current_autostart_session() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* path = std::getenv("PATH");
    return {desktop ? desktop : "", path ? path : ""};
}

std::optional<std::string> autostart_name(std::string_view entry, std::string_view file_name,
                                          const AutostartSession& session) {
    const EntryKeys keys = read_keys(entry);
    if (keys.hidden || keys.autostart_disabled || !shown_in(keys, session.current_desktop))
        return std::nullopt;
    if (keys.try_exec && !program_there(*keys.try_exec, session.path))
        return std::nullopt;
    if (keys.name && !keys.name->empty())
        return keys.name;
    if (file_name.ends_with(kDesktopSuffix))
        file_name.remove_suffix(kDesktopSuffix.size());
    return std::string(file_name);
}

}  // namespace orvane::desktop::system
