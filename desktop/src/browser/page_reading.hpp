// Reading the page of the interactive window: waiting until it shows a loaded page at the
// address the caller expects, reading it with the page reader, keeping only links of its own
// site, and finding a link again by its label.
#pragma once
#include "core/result.hpp"
#include "desktop/host/window_host.hpp"
#include "desktop/src/browser/page_eval.hpp"
#include "desktop/src/browser/page_records.hpp"
#include "url/url.hpp"

#include <asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::desktop::browser {

inline constexpr std::string_view kPageNotLoaded = "Страница не загрузилась или браузер перешёл на другой сайт";

// A page read in the interactive window. The page receives links as {label} only.
struct BrowserPage {
    std::string location;  // the window's address, whole
    std::string url;       // the same without query and fragment
    std::string title;
    std::string text;
    std::vector<PageLink> links;
};
std::string write_browser_page(const BrowserPage& page);

struct ReadPolicy {
    int attempts = 30;
    std::chrono::milliseconds pause{200};
    EvalLimits eval;
};

// Waits, reading again every `pause`, until the window shows a readable page on the site of
// `expected` (an http address upgraded to https on the same host counts as that site), not
// the `previous` page, at `expected` itself or at one location seen twice in a row.
asio::awaitable<Result<BrowserPage>> read_preview_page(host::WindowHost& windows, std::string_view label,
                                                       std::optional<url::Url> expected,
                                                       std::optional<url::Url> previous, ReadPolicy policy = {});

bool keep_same_origin_link(const url::Url& page, std::string_view link);

// The next link at or after `position` whose label matches (see fold_label); `position`
// moves past it, or to the end.
const PageLink* find_link_by_label(std::span<const PageLink> links, std::size_t& position, std::string_view label);

}  // namespace orvane::desktop::browser
