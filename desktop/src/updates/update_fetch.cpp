/*
 * Sends one GET to the release site and sorts its failures by how far the exchange got: refused by
 * status, never answered, or broken after the body was opened. The catalogue check uses it to
 * gather the whole body in memory and only then has it verified.
 */
#include "desktop/src/updates/update_fetch.hpp"

#include <algorithm>

namespace orvane::desktop::updates {

Result<void> fetch_update_file(const UpdateSettings& settings, std::string_view file, std::chrono::seconds limit,
                               const OpenHook& on_open) {
    net::HttpOptions options = settings.http;
    options.limits = {.total = limit, .connect = std::chrono::seconds(8), .body = std::nullopt};
    options.max_redirects = 0;
    options.allow_loopback_http = false;
    const net::HttpClient client(std::move(options));
    const std::string url = settings.release_base + std::string(file);

    std::optional<std::string_view> refusal;  // the status said no
    bool opened = false;
    auto sent = client.send({.method = "GET", .url = url}, [&](const net::ResponseHead& head) -> Result<net::BodyHook> {
        // Tested first, so 404 and 503 count as unreachable, while 203 and an unfollowed 302 fall
        // to the next branch.
        if (head.status >= 400)
            refusal = kSiteUnreachable;
        else if (head.status != 200)
            refusal = kSiteUnexpected;
        if (refusal)
            return fail(std::string(*refusal));
        // Set before the hook runs, so that the hook's own error is passed on below and not
        // replaced by kSiteUnreachable.
        opened = true;
        return on_open();
    });
    if (sent)
        return {};
    if (refusal)
        return fail(std::string(*refusal));
    if (!opened)
        return fail(std::string(kSiteUnreachable));
    return sent;
}

Result<std::optional<Release>> check_update_catalog(const UpdateSettings& settings, const Version& running) {
    std::string body;
    auto fetched = fetch_update_file(settings, kCatalogFile, std::chrono::seconds(15), [&]() -> Result<net::BodyHook> {
        return net::BodyHook([&body](std::string_view chunk) -> Result<net::BodyStep> {
            // The body never grows past the limit plus one byte, so this cannot wrap. The extra
            // byte tells an oversized catalogue from one that exactly fills the limit.
            const std::size_t room = kMaxCatalogBytes + 1 - body.size();
            body.append(chunk.substr(0, std::min(room, chunk.size())));
            return body.size() > kMaxCatalogBytes ? net::BodyStep::stop : net::BodyStep::more;
        });
    });
    if (!fetched)
        return std::unexpected(fetched.error());
    return check_catalog_body(body, settings.public_key, running, settings.platform);
}

}  // namespace orvane::desktop::updates
