// The two address rules of the preview browser: what a person or the assistant may type as a
// site address, and what a preview window may show (or a page may offer). Every browser
// command goes through them; addresses are held parsed, and their serialisation is the one
// text that windows load, the system opens and commands compare.
#pragma once
#include "core/result.hpp"
#include "url/url.hpp"

#include <string>
#include <string_view>

namespace orvane::desktop::browser {

inline constexpr std::string_view kCheckAddress = "Проверьте адрес сайта";
inline constexpr std::string_view kFullAddress = "Укажите полный адрес сайта";
inline constexpr std::string_view kHttpOnly = "Допустим адрес HTTP или HTTPS без имени и пароля";

// At most 2048 bytes as given (counted before trimming) and no control character (C0,
// DEL, C1); Unicode white space around it is trimmed; then an absolute http or https URL
// with a host and without user name or password.
Result<url::Url> check_site_address(std::string_view address);

// http or https, a host that is none of the host's reserved names (whatever its case, and
// with or without the trailing dot of a fully qualified name), no credentials.
bool is_external_site_url(const url::Url& address);

// Scheme, host and port (default ports counted as such) are the same.
bool same_origin(const url::Url& a, const url::Url& b);

// The serialisation without query and fragment.
std::string without_query(url::Url address);

// The host is written exactly "localhost", "127.0.0.1" or "[::1]".
bool is_local_host(const url::Url& address);

}  // namespace orvane::desktop::browser
