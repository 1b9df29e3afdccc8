// The path filter. Paths that come from the model, the command line or the desktop page name
// files below the project folder with Windows path rules on every platform: "/" and "\"
// both separate names, and drive, rooted, UNC and device forms are all refused. Sensitive
// names (environment files, keys, credential and dependency folders) are refused wherever
// they stand in the path. Every refusal carries the same sentence; the reason is not told.
#pragma once
#include "core/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

inline constexpr std::string_view kPathClosed = "Путь закрыт для доступа из проекта";

// True for names that are never read, listed or written: .env, .git, keys, credential and
// dependency folders (ASCII letters compared without case). The empty name is not blocked.
bool is_blocked_name(std::string_view name);

// Nothing when `path` names an entry below the project folder through plain, unblocked
// names (a zero byte makes no plain name); otherwise the refusal kPathClosed.
Result<void> check_project_path(std::string_view path);

// The names of a project-relative path as `check_project_path` reads it: separators of
// either kind, runs of them and a trailing one fold away, "." names are dropped. Meant for
// paths that passed the filter.
std::vector<std::string_view> split_project_path(std::string_view path);

// The same path with "/" between its names, as the file layer resolves it below a folder.
std::string to_native_path(std::string_view path);

// Whether two project-relative paths name the same entry, compared name by name (so a/b and
// a\b are equal).
bool same_project_path(std::string_view a, std::string_view b);

// The order of project-relative paths that agrees with same_project_path: name by name, each
// name by its bytes, a path before the longer paths it begins. For maps keyed by such paths.
struct ProjectPathLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace orvane::workspace
