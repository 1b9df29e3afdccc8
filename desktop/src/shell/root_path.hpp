// Project roots as the desktop compares them: the open project against a `project`
// argument, entries of the recent list, the keys of the task registry. Roots are POSIX paths
// and the file system is not consulted: only "/" separates names, repeated and trailing
// separators and "." names do not count, ".." is a name of its own, and names compare by
// their bytes ("\" is an ordinary byte, so a folder named a\b is not a/b).
#pragma once
#include <string_view>

namespace orvane::desktop::projects {

bool same_root(std::string_view a, std::string_view b);

// The order that agrees with same_root: absolute paths after relative ones, then name by
// name. For maps keyed by roots.
struct RootLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace orvane::desktop::projects
