// Saving a file that a site offers: fetched with the program's own HTTP client (optionally
// with the interactive window's cookies for the site), our own same-origin redirects, the body
// streamed into a temporary file beside the destination, which takes its name only when it is
// whole and only when nothing has taken that name meanwhile.
#pragma once
#include "core/result.hpp"
#include "core/secret.hpp"
#include "desktop/host/window_host.hpp"
#include "url/url.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace orvane::desktop::browser {

struct DownloadLimits {
    std::uint64_t file_bytes = 64ull << 20;
    std::chrono::milliseconds total{90'000};  // each request, from connecting to its last byte
    int redirects = 3;
    std::size_t cookie_bytes = 8192;
    // The window's cookie store answers in milliseconds; this covers a machine under load.
    std::chrono::milliseconds cookie_wait{10'000};
};

Result<void> download_site_file(host::WindowHost& windows, std::string_view address,
                                const std::filesystem::path& destination, bool use_session, DownloadLimits limits = {});

// The Cookie header text for `target` from the window's cookies, in the order received: a
// secure cookie only over https; a cookie whose name holds ";" or "=", whose value holds ";",
// or either of which holds a control character (the text goes out as one header line) is
// left out. Longer than `max_bytes`: the session's refusal.
Result<core::SecretBuffer> cookie_header(std::span<const host::Cookie> cookies, const url::Url& target,
                                         std::size_t max_bytes);

}  // namespace orvane::desktop::browser
