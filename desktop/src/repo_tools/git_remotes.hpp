// The Git panel's view of a repository's remotes: the records `git_overview` answers and
// the reading of Git's NUL-separated listing of "remote.<name>.url" keys.
#pragma once
#include "core/json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::repo_tools {

inline constexpr std::size_t kMaxRemotes = 20;

struct GitRemote {
    std::string name;  // may hold dots
    std::string address;
    std::optional<std::string> site;
    bool browser_login = false;

    bool operator==(const GitRemote&) const = default;
};

struct GitOverview {
    bool found = false;
    std::vector<GitRemote> remotes;
    bool has_origin = false;
    bool credential_manager = false;
};

struct RemoteListing {
    std::vector<GitRemote> remotes;  // at most kMaxRemotes, in Git's order
    bool has_origin = false;         // an origin URL is configured, checked or not
};

// Reads the output of `git config --null --get-regexp ^remote\..*\.url$`: records
// "key\nvalue" separated by NUL bytes. A remote whose URL fails the address check is left
// out silently; origin counts for `has_origin` before that check.
RemoteListing read_remote_listing(std::string_view output);

constexpr auto json_shape(core::json::Of<GitRemote>) {
    using core::json::field;
    return core::json::record<GitRemote>("struct GitRemote", field("name", &GitRemote::name),
                                         field("address", &GitRemote::address), field("site", &GitRemote::site),
                                         field("browser_login", &GitRemote::browser_login));
}

constexpr auto json_shape(core::json::Of<GitOverview>) {
    using core::json::field;
    return core::json::record<GitOverview>(
        "struct GitOverview", field("found", &GitOverview::found), field("remotes", &GitOverview::remotes),
        field("has_origin", &GitOverview::has_origin), field("credential_manager", &GitOverview::credential_manager));
}

}  // namespace orvane::desktop::repo_tools
