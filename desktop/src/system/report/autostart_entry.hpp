// One XDG autostart entry, read from its text: the name it shows and whether it starts in this
// session. A pure reader of the file's bytes and the session's settings (only TryExec looks at
// the file system), so it can be fed anything.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::system {

// What of the session decides whether an entry starts in it.
struct AutostartSession {
    std::string current_desktop;  // $XDG_CURRENT_DESKTOP: desktop names separated by ':'
    std::string path;             // $PATH: where a TryExec that is a plain name is looked for
};

// The session of this process, from its environment.
AutostartSession current_autostart_session();

// The name an entry shows when it starts in `session`: its unlocalised Name of the [Desktop
// Entry] group, else `file_name` without ".desktop". None when it does not start: Hidden=true,
// X-GNOME-Autostart-enabled=false, an OnlyShowIn that names none of the session's desktops, a
// NotShowIn that names one of them (of the session's desktops, the first named by either list
// decides), or a TryExec program that is not there (an absolute path, or a plain name in an
// absolute folder of PATH; other relative paths are never looked up).
std::optional<std::string> autostart_name(std::string_view entry, std::string_view file_name,
                                          const AutostartSession& session);

}  // namespace orvane::desktop::system
