#include "desktop/src/browser/site_address.hpp"

#include "core/utf8.hpp"
#include "desktop/host/window_host.hpp"
#include "guard/terminal_text.hpp"

#include <algorithm>

namespace orvane::desktop::browser {
namespace {

constexpr std::size_t kMaxAddressBytes = 2048;

bool is_http(const url::Url& address) { return address.scheme == "http" || address.scheme == "https"; }

}  // namespace

Result<url::Url> check_site_address(std::string_view address) {
    if (address.size() > kMaxAddressBytes || guard::has_control_char(address)) return fail(std::string(kCheckAddress));
    auto parsed = url::parse_url(core::trim_white_space(address));
    if (!parsed) return fail(std::string(kFullAddress));
    if (!is_http(*parsed) || !parsed->host || parsed->has_credentials()) return fail(std::string(kHttpOnly));
    return parsed;
}

bool is_external_site_url(const url::Url& address) {
    if (!is_http(address) || !address.host || address.has_credentials()) return false;
    return std::ranges::find(host::kReservedHosts, std::string_view(address.host->text)) ==
           std::end(host::kReservedHosts);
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
    if (!address.host) return false;
    const std::string& host = address.host->text;
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace orvane::desktop::browser
