// links: orvane_workspace orvane_url orvane_core
// sources: desktop/src/repo_tools/git_address.cpp desktop/src/repo_tools/git_remotes.cpp
// Git addresses come from the user and from a repository's own config; the remote listing
// from Git's output over that config. Each input is both an address and a listing. Neither
// reader crashes; an accepted address passes the same check twice to an equal record and
// holds no white space, control character, backslash, query or fragment; every remote the
// listing keeps has an address the check accepts as it stands, at most the remote limit.
#include "desktop/src/repo_tools/git_address.hpp"
#include "desktop/src/repo_tools/git_remotes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orvane::desktop::repo_tools;

namespace {

void check_accepted(const GitAddress& address) {
    auto again = check_git_address(address.address);
    if (!again || *again != address)
        std::abort();
    for (char c : address.address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\' || c == '?' || c == '#')
            std::abort();
    if (address.host.empty())
        std::abort();
    if (!address.ssh && !address.address.starts_with("https://"))
        std::abort();
    if (address.site && !address.site->starts_with("https://"))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto address = check_git_address(text))
        check_accepted(*address);

    const RemoteListing listing = read_remote_listing(text);
    if (listing.remotes.size() > kMaxRemotes)
        std::abort();
    for (const GitRemote& remote : listing.remotes) {
        auto address = check_git_address(remote.address);
        if (!address || address->address != remote.address || address->site != remote.site ||
            offers_browser_login(*address) != remote.browser_login)
            std::abort();
        check_accepted(*address);
        if (remote.name == "origin" && !listing.has_origin)
            std::abort();
    }
    return 0;
}
