// The project walk behind listing and search. Depth first, a folder before its contents,
// the entries of a folder in the order the system lists them (nothing is sorted). Hidden
// names (a leading ".") and blocked names are skipped and never entered, links are reported
// but not followed, and ignore files are honoured whether or not the folder is a Git
// repository:
//   - .ignore and .gitignore of every walked folder and of the folders above the project,
//     up to the enclosing repository's top (the nearest folder with a .git), or up to the
//     file-system root when there is none;
//   - info/exclude of each repository met (a .git folder, or a .git file naming one);
//   - the user's global Git ignore file: core.excludesFile of ~/.gitconfig or
//     $XDG_CONFIG_HOME/git/config, else $XDG_CONFIG_HOME/git/ignore.
// For one path, the nearest folder's rules win over those further up; .ignore wins over
// .gitignore, which wins over info/exclude, which wins over the global file.
#pragma once
#include "core/result.hpp"
#include "platform/beneath.hpp"
#include "workspace/project.hpp"

#include <functional>
#include <string_view>

namespace orvane::workspace {

struct WalkItem {
    std::string_view path;  // relative to the project, "/" between names; "" for the project
    platform::EntryKind kind;
};

// Calls `visit` for the project folder itself and for every entry the walk reports, until
// `visit` answers false or the walk ends. A folder that cannot be read, or an ignore file
// that cannot be, ends the walk with an error naming it.
Result<void> walk_project(const ProjectRoot& project, const std::function<bool(const WalkItem&)>& visit);

}  // namespace orvane::workspace
