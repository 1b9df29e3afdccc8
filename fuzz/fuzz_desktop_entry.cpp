// links: orvane_system_report
// The performance report reads every autostart entry in the user's and the system's folders,
// which any program may have written. The desktop-entry reader takes any bytes without a
// crash and answers the same twice; a name it answers is no longer than the entry and the
// file name together; and a group appended after the entry changes nothing, since only the
// keys of the entry's own group count.
#include "desktop/src/system/report/autostart_entry.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using orvane::desktop::system::autostart_name;
using orvane::desktop::system::AutostartSession;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kFile = "app.desktop";
    static const AutostartSession session{"GNOME:Unity", "/usr/bin"};
    const auto name = autostart_name(entry, kFile, session);
    if (autostart_name(entry, kFile, session) != name)
        std::abort();
    if (name && name->size() > entry.size() + kFile.size())
        std::abort();

    const std::string followed = std::string(entry) + "\n[Desktop Action quit]\nName=Quit\nHidden=true\n";
    if (autostart_name(followed, kFile, session) != name)
        std::abort();
    return 0;
}
