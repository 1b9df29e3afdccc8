#include "desktop/src/browser/site_address.hpp"

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "desktop/host/window_host.hpp"
#include "guard/terminal_text.hpp"

#include <algorithm>

namespace orvane::desktop::browser {
namespace {

constexpr std::size_t kMaxAddressBytes = 2048;

bool is_http(const url::Url& address) { return address.scheme == "http" || address.scheme == "https"; }

// The name a resolver looks up: "APP.Orvane.localhost." and "app.orvane.localhost" reach the
// same host, so they are compared without case and without the dots that end a fully
// qualified name.
bool is_reserved_host(const url::Host& host) {
    if (host.kind != url::HostKind::domain)
        return false;
    std::string_view name = host.text;
    while (name.ends_with('.'))
        name.remove_suffix(1);
    return std::ranges::any_of(host::kReservedHosts,
                               [name](std::string_view reserved) { return core::equals_ascii_nocase(name, reserved); });
}

}  // namespace

Result<url::Url> check_site_address(std::string_view address) {
    if (address.size() > kMaxAddressBytes || guard::has_control_char(address))
        return fail(std::string(kCheckAddress));
    auto parsed = url::parse_url(core::trim_white_space(address));
    if (!parsed)
        return fail(std::string(kFullAddress));
    if (!is_http(*parsed) || !parsed->host || parsed->has_credentials())
        return fail(std::string(kHttpOnly));
    return parsed;
}

bool is_external_site_url(const url::Url& address) {
    if (!is_http(address) || !address.host || address.has_credentials())
        return false;
    return !is_reserved_host(*address.host);
}

bool same_origin(const url::Url& a, const url::Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string without_query(url::Url address) {
    address.query.reset();
    address.fragment.reset();
    return address.href();
}

bool is_local_host(const url::Url& address) {
    if (!address.host)
        return false;
    const std::string& host = address.host->text;
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace orvane::desktop::browser
