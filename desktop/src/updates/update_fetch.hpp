// Fetching from the release site and the catalogue check. Every call builds its own HTTP
// client (HTTPS only, no redirect followed, 8 s to connect, a limit on the whole exchange)
// and nothing is cached: each check and each save fetches and verifies the catalogue anew.
#pragma once
#include "core/result.hpp"
#include "desktop/src/updates/catalog.hpp"
#include "desktop/src/updates/update_settings.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace orvane::desktop::updates {

inline constexpr std::string_view kSiteUnreachable = "Сервер обновлений недоступен. Повторите попытку позже";
inline constexpr std::string_view kSiteUnexpected = "Сервер обновлений вернул неожиданный ответ";

// Called once an answer with status 200 has arrived; answers where its body goes.
using OpenHook = std::function<Result<net::BodyHook>()>;

// GETs the release base followed by `file` within `limit` (the whole exchange). No answer, or
// a status of 400 or above: kSiteUnreachable; any status but 200: kSiteUnexpected. Once the
// answer is open, a failure while reading the body, or one of the hooks' own, comes back as
// it is.
Result<void> fetch_update_file(const UpdateSettings& settings, std::string_view file, std::chrono::seconds limit,
                               const OpenHook& on_open);

// Fetches the catalogue (15 s, never more than kMaxCatalogBytes + 1 bytes read) and checks it
// against the settings' key and platform: the newer release, none, or the fault's text.
Result<std::optional<Release>> check_update_catalog(const UpdateSettings& settings, const Version& running);

}  // namespace orvane::desktop::updates
