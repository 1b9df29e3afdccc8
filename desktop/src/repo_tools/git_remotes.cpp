/*
 * Turns Git's raw listing of remote URLs into records for the panel. Every record passes through a
 * key test and the address check, and origin is noted between the two.
 */
#include "desktop/src/repo_tools/git_remotes.hpp"

#include "desktop/src/repo_tools/git_address.hpp"
#include "workspace/git_process.hpp"

namespace orvane::desktop::repo_tools {

RemoteListing read_remote_listing(std::string_view output) {
    RemoteListing listing;
    for (const std::string_view record : workspace::split_at_zero(output)) {
        const std::size_t line_feed = record.find('\n');
        if (line_feed == std::string_view::npos)
            continue;
        const std::string_view key = record.substr(0, line_feed);
        // The prefix takes 7 bytes and the suffix 4. `remote.url` has both, sharing a dot, in only
        // 10 bytes; without the length test the subtraction below would wrap around.
        if (key.size() < 11 || !key.starts_with("remote.") || !key.ends_with(".url"))
            continue;
        const std::string_view name = key.substr(7, key.size() - 11);
        if (name == "origin")
            listing.has_origin = true;

        auto address = check_git_address(record.substr(line_feed + 1));
        if (!address)
            continue;
        listing.remotes.push_back({std::string(name), address->address, address->site, offers_browser_login(*address)});
    }
    // Cut after the loop, so an origin listed late still sets `has_origin`.
    if (listing.remotes.size() > kMaxRemotes)
        listing.remotes.resize(kMaxRemotes);
    return listing;
}

}  // namespace orvane::desktop::repo_tools
