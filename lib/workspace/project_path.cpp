#include "workspace/project_path.hpp"

#include "core/ascii.hpp"

#include <algorithm>
#include <array>

namespace orvane::workspace {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

constexpr std::array<std::string_view, 13> kBlockedExact = {
    ".env",   ".git",       ".ssh",   ".aws",   ".orvane",      ".npmrc",          ".netrc",
    "id_rsa", "id_ed25519", "vendor", "target", "node_modules", "credentials.json"};
constexpr std::array<std::string_view, 4> kBlockedSuffixes = {".env", ".pem", ".key", ".p12"};

bool is_drive_prefix(std::string_view path) {
    const char c = path.size() >= 2 ? path[0] : '\0';
    return path.size() >= 2 && core::is_ascii_alpha(c) && path[1] == ':';
}

}  // namespace

bool is_blocked_name(std::string_view name) {
    for (auto blocked : kBlockedExact)
        if (core::equals_ascii_nocase(blocked, name))
            return true;
    if (name.size() >= 5 && core::equals_ascii_nocase(".env.", name.substr(0, 5)))
        return true;
    if (name.size() >= 4)
        for (auto suffix : kBlockedSuffixes)
            if (core::equals_ascii_nocase(suffix, name.substr(name.size() - suffix.size())))
                return true;
    return false;
}

Result<void> check_project_path(std::string_view path) {
    // Empty, rooted ("\a", "/a"), UNC or device ("\\server", "\\?\", "\\.\") and drive forms
    // ("C:a", "C:\a") are all refused before the names are looked at.
    if (path.empty() || is_separator(path.front()) || is_drive_prefix(path))
        return fail(std::string(kPathClosed));
    bool first = true;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const auto end = std::find_if(path.begin() + pos, path.end(), is_separator) - path.begin();
        const auto name = path.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty())
            continue;  // a run of separators, or a trailing one
        if (name == "." && !first)
            continue;
        first = false;
        if (name == "." || name == ".." || name.find(':') != std::string_view::npos ||
            name.find('\0') != std::string_view::npos || is_blocked_name(name))
            return fail(std::string(kPathClosed));
    }
    return {};
}

std::vector<std::string_view> split_project_path(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        auto end = std::find_if(path.begin() + pos, path.end(), is_separator) - path.begin();
        auto name = path.substr(pos, end - pos);
        if (!name.empty() && name != ".")
            names.push_back(name);
        pos = end + 1;
    }
    return names;
}

std::string to_native_path(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (auto name : split_project_path(path)) {
        if (!out.empty())
            out.push_back('/');
        out.append(name);
    }
    return out;
}

bool same_project_path(std::string_view a, std::string_view b) {
    return split_project_path(a) == split_project_path(b);
}

bool ProjectPathLess::operator()(std::string_view a, std::string_view b) const {
    const auto left = split_project_path(a);
    const auto right = split_project_path(b);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace orvane::workspace
