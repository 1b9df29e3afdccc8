/*
 * Turns text into a checked GitAddress or one of two fixed errors. check_git_address first judges
 * the raw text, then parses it as a URL or, failing that, as the SCP-like form, and last judges
 * the parsed host, user and path. The raw checks have to come first because URL parsing rewrites
 * its input, for instance by resolving dot steps. An SSH address is answered as typed and an HTTPS
 * one as serialised, with the web page derived apart from it. No state is kept between calls.
 */
#include "desktop/src/repo_tools/git_address.hpp"

#include "core/utf8.hpp"
#include "url/url.hpp"

#include <vector>

namespace orvane::desktop::repo_tools {
namespace {

// Inclusive, and counted in bytes after trimming: 2048 pass and 2049 fail. A Cyrillic letter takes
// two.
constexpr std::size_t kMaxAddressBytes = 2048;

// Plain ranges instead of std::isalnum, which depends on the locale and is undefined for negative
// char values such as the bytes of non-ASCII UTF-8.
bool is_ascii_alnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_allowed_char(char c) noexcept { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Keeps empty pieces, so n separators give n + 1 pieces: "a//b" gives "a", "", "b", and empty text
// gives one empty piece. The pieces are views and must not outlive `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// White space, a control character (C0, DEL, C1) or a backslash anywhere; text that is not
// UTF-8 counts as such too.
bool holds_forbidden_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const core::Utf8Step step = core::decode_utf8(text, at);
        if (!step.code_point)
            return true;
        const char32_t c = *step.code_point;
        // The first test stops below 0x20, so the ordinary space is caught by the white space
        // test, as is U+00A0.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'\\' || core::is_unicode_white_space(c))
            return true;
        at += step.length;
    }
    return false;
}

// The SCP-like "user@host:path", rewritten as the SSH URL it stands for.
std::optional<url::Url> parse_scp_like(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view before = text.substr(0, colon);
    const std::size_t at = before.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    // The split is at the first "@"; a second one ends up in the host part, where it is not an
    // allowed character.
    if (!check_git_name_part(before.substr(0, at)) || !check_git_name_part(before.substr(at + 1)))
        return std::nullopt;
    std::string_view rest = text.substr(colon + 1);
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    auto parsed = url::parse_url("ssh://" + std::string(before) + "/" + std::string(rest));
    if (!parsed)
        return std::nullopt;
    return std::move(*parsed);
}

// The URL's path without trailing slashes and without a final ".git"; it keeps its
// leading slash.
std::string repository_path(const url::Url& url) {
    std::string path = url.pathname();
    // Slashes go first, or the ending would stay hidden: "/a/b.git/" becomes "/a/b.git", then
    // "/a/b". One ending is removed, so "/a/b.git.git" keeps a ".git".
    while (path.ends_with('/'))
        path.pop_back();
    if (path.size() >= 4 && path.ends_with(".git"))
        path.resize(path.size() - 4);
    return path;
}

std::string https_site(url::Url url, std::string_view path) {
    url.path.clear();
    // The leading slash is skipped because it would add an empty first segment. `url` is a copy,
    // so the caller's path survives while scheme, host and port carry over.
    for (std::string_view segment : split(path.substr(path.starts_with('/') ? 1 : 0), '/'))
        url.path.emplace_back(segment);
    return url.href();
}

}  // namespace

bool check_git_name_part(std::string_view text) {
    // The first character is held to a stricter rule than the rest, so that a name cannot start
    // with "-" and be read as an option.
    if (text.empty() || !is_ascii_alnum(text.front()))
        return false;
    for (char c : text)
        if (!is_allowed_char(c))
            return false;
    return true;
}

bool check_git_path_segment(std::span<const std::string_view> segments) {
    for (std::string_view segment : segments) {
        if (segment.empty() || segment == "." || segment == "..")
            return true;
        for (char c : segment)
            if (!is_allowed_char(c))
                return true;
    }
    return false;
}

bool offers_browser_login(const GitAddress& address) {
    return !address.ssh && (address.host == kGitHubHost || address.host == kGitLabHost);
}

Result<GitAddress> check_git_address(std::string_view text) {
    const std::string_view trimmed = core::trim_white_space(text);
    if (trimmed.size() > kMaxAddressBytes || holds_forbidden_character(trimmed))
        return fail(std::string(kBadGitAddress));
    for (std::string_view piece : split(trimmed, '/'))
        if (piece == "." || piece == "..")
            return fail(std::string(kBadGitAddress));

    std::optional<url::Url> parsed;
    // A successful parse is not enough: "github.com:team/repo" can be read as a URL with the
    // scheme "github.com", so other schemes also go on to the SCP-like attempt.
    if (auto direct = url::parse_url(trimmed); direct && (direct->scheme == "https" || direct->scheme == "ssh"))
        parsed = std::move(*direct);
    else
        parsed = parse_scp_like(trimmed);
    if (!parsed)
        return fail(std::string(kBadGitAddress));
    const url::Url& url = *parsed;

    // A "?" or "#" with nothing behind it counts as present. The parser makes a host "." or
    // ".." of other text ("https:./", a full-width stop), which leaves a dot step in the
    // address answered: it would not pass this check when read back from Git's config.
    const std::string host = url.hostname();
    if (host.empty() || host == "." || host == ".." || !url.password.empty() || url.query || url.fragment)
        return fail(std::string(kBadGitAddress));
    const bool ssh = url.scheme == "ssh";
    if (!ssh && !url.username.empty())
        return fail(std::string(kBadGitAddress));
    // An SSH address must name its user, since an empty name fails this check. Bracketed IPv6
    // hosts fail too.
    if (ssh && (!check_git_name_part(url.username) || !check_git_name_part(url.hostname())))
        return fail(std::string(kBadGitAddress));

    const std::string pathname = url.pathname();
    std::string_view path = pathname;
    while (path.starts_with('/'))
        path.remove_prefix(1);
    while (path.ends_with('/'))
        path.remove_suffix(1);
    // Outer slashes are gone, so an empty segment now means a doubled slash inside, or no path at
    // all. The segments are views into `pathname`, which must stay alive while they are used.
    const std::vector<std::string_view> segments = split(path, '/');
    if (segments.size() < 2 || check_git_path_segment(segments))
        return fail(std::string(kNoRepositoryPath));

    GitAddress address{.host = url.hostname(), .ssh = ssh};
    const std::string repo_path = repository_path(url);
    if (ssh) {
        address.address = std::string(trimmed);
        if (address.host.find('.') != std::string::npos)
            address.site = "https://" + address.host + repo_path;
    } else {
        address.address = url.href();
        address.site = https_site(url, repo_path);
    }
    return address;
}

}  // namespace orvane::desktop::repo_tools
