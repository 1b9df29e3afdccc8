// The one check every Git remote address passes before the desktop program shows, stores
// or contacts it. Three forms are accepted: an HTTPS URL, an SSH URL and the SCP-like
// "user@host:owner/repo" form; nothing that could carry a password, a Git or SSH option,
// a query or a fragment gets through. Pure: no file, process or network is touched.
#pragma once
#include "core/result.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::desktop::repo_tools {

inline constexpr std::string_view kBadGitAddress = "Укажите HTTPS- или SSH-адрес Git без пароля и параметров";
inline constexpr std::string_view kNoRepositoryPath =
    "В адресе должен быть путь к репозиторию, например команда/проект.git";

// The two hosting services whose HTTPS remotes offer a browser sign-in.
inline constexpr std::string_view kGitHubHost = "github.com";
inline constexpr std::string_view kGitLabHost = "gitlab.com";

struct GitAddress {
    // HTTPS: the parser's serialisation (lower-case host, default port dropped). SSH: the
    // trimmed text exactly as typed.
    std::string address;
    std::string host;                 // as the URL parser gives it (an SSH host keeps its case)
    std::optional<std::string> site;  // the repository's web page, when one can be derived
    bool ssh = false;

    bool operator==(const GitAddress&) const = default;
};

Result<GitAddress> check_git_address(std::string_view text);

// A user name or host of the SSH forms: ASCII letters, digits, "-", ".", "_" and "~",
// starting with a letter or digit.
bool check_git_name_part(std::string_view text);

// True when any segment is empty, "." or "..", or holds a character other than ASCII
// letters, digits, "-", ".", "_" and "~": the caller refuses the path then.
bool check_git_path_segment(std::span<const std::string_view> segments);

// Whether browser sign-in is offered for this address: HTTPS on one of the two services.
bool offers_browser_login(const GitAddress& address);

}  // namespace orvane::desktop::repo_tools
