#include "desktop/src/repo_tools/git_remotes.hpp"

#include "desktop/src/repo_tools/git_address.hpp"

namespace orvane::desktop::repo_tools {

RemoteListing read_remote_listing(std::string_view output) {
    RemoteListing listing;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\0', start);
        if (end == std::string_view::npos) end = output.size();
        const std::string_view record = output.substr(start, end - start);
        start = end + 1;

        const std::size_t line_feed = record.find('\n');
        if (line_feed == std::string_view::npos) continue;
        const std::string_view key = record.substr(0, line_feed);
        if (key.size() < 11 || !key.starts_with("remote.") || !key.ends_with(".url")) continue;
        const std::string_view name = key.substr(7, key.size() - 11);
        if (name == "origin") listing.has_origin = true;

        auto address = check_git_address(record.substr(line_feed + 1));
        if (!address) continue;
        listing.remotes.push_back(
            {std::string(name), address->address, address->site, offers_browser_login(*address)});
    }
    if (listing.remotes.size() > kMaxRemotes) listing.remotes.resize(kMaxRemotes);
    return listing;
}

}  // namespace orvane::desktop::repo_tools
