// links: orvane_workspace
// Ignore files and project paths come from the user's disk and from the model: the
// gitignore reader, the glob matcher and the path filter take any bytes without a crash or
// a runaway match, and a path the filter accepts never climbs out or names a blocked entry.
#include "workspace/gitignore.hpp"
#include "workspace/project_path.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orvane::workspace;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the ignore file, the rest a path to match against it.
    const auto cut = input.find('\n');
    const auto rules = input.substr(0, cut == std::string_view::npos ? input.size() : cut);
    const auto path = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    const auto list = IgnoreList::parse(rules);
    (void)list.match(path, false);
    (void)list.match(path, true);
    (void)glob_match(rules, path);

    if (check_project_path(path)) {
        for (auto name : split_project_path(path))
            if (name == ".." || name == "." || is_blocked_name(name) || name.find(':') != std::string_view::npos)
                std::abort();
        if (to_native_path(path).starts_with('/'))
            std::abort();
    }
    return 0;
}
