#include "desktop/src/browser/page_reading.hpp"

#include "core/json.hpp"
#include "desktop/src/browser/label_match.hpp"
#include "desktop/src/browser/page_scripts.hpp"
#include "desktop/src/browser/site_address.hpp"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace orvane::desktop::browser {
namespace {

// What the page reader answers; the address fields it may carry are replaced by the window's.
struct ReaderAnswer {
    std::string title;
    std::string text;
    std::vector<PageLink> links;
    std::optional<std::string> location;
    std::optional<std::string> url;
};

constexpr auto json_shape(core::json::Of<ReaderAnswer>) {
    using core::json::field;
    return core::json::record<ReaderAnswer>("struct BrowserPage", field("location", &ReaderAnswer::location),
                                            field("url", &ReaderAnswer::url), field("title", &ReaderAnswer::title),
                                            field("text", &ReaderAnswer::text), field("links", &ReaderAnswer::links));
}

struct LinkLabel {
    std::string label;
};
struct PageForPage {
    std::string location, url, title, text;
    std::vector<LinkLabel> links;
};

constexpr auto json_shape(core::json::Of<LinkLabel>) {
    return core::json::record<LinkLabel>("struct PageLink", core::json::field("label", &LinkLabel::label));
}

constexpr auto json_shape(core::json::Of<PageForPage>) {
    using core::json::field;
    return core::json::record<PageForPage>("struct BrowserPage", field("location", &PageForPage::location),
                                           field("url", &PageForPage::url), field("title", &PageForPage::title),
                                           field("text", &PageForPage::text), field("links", &PageForPage::links));
}

// The same site for a page that may still be on its way: the same origin, or an http address
// that the site upgraded to https on the same host, neither with a port of its own.
bool same_site(const url::Url& current, const url::Url& expected) {
    if (same_origin(current, expected))
        return true;
    return expected.scheme == "http" && current.scheme == "https" && current.host == expected.host && !current.port &&
           !expected.port;
}

asio::awaitable<void> pause(std::chrono::milliseconds length) {
    asio::steady_timer timer(co_await asio::this_coro::executor, length);
    std::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

// One attempt: the page, none to wait and try again, or the error that ends the read.
asio::awaitable<Result<std::optional<BrowserPage>>> attempt(host::WindowHost& windows, std::string_view label,
                                                            const std::optional<url::Url>& expected,
                                                            const std::optional<url::Url>& previous,
                                                            std::optional<std::string>& remembered,
                                                            const EvalLimits& limits) {
    using Step = Result<std::optional<BrowserPage>>;
    auto shown = windows.current_uri(label);
    if (!shown)
        co_return std::unexpected(shown.error());
    auto current = url::parse_url(*shown);
    if (!current || !is_external_site_url(*current))
        co_return Step(std::nullopt);
    if (expected && !same_site(*current, *expected))
        co_return Step(std::nullopt);
    const std::string location = current->href();
    if (previous && location == previous->href() && !(expected && location == expected->href()))
        co_return Step(std::nullopt);

    auto answer = co_await eval_in_preview(windows, label, reader_call(location), limits);
    if (!answer)
        co_return std::unexpected(answer.error());
    auto read = core::json::read<ReaderAnswer>(*answer);
    if (!read)
        co_return Step(std::nullopt);
    auto again = windows.current_uri(label);
    if (!again)
        co_return std::unexpected(again.error());
    if (*again != *shown)
        co_return Step(std::nullopt);

    BrowserPage page{location, without_query(*current), std::move(read->title), std::move(read->text), {}};
    for (auto& link : read->links)
        if (keep_same_origin_link(*current, link.address))
            page.links.push_back(std::move(link));
    if (!expected || expected->href() == page.url || expected->href() == location || remembered == location)
        co_return Step(std::move(page));
    remembered = location;
    co_return Step(std::nullopt);
}

}  // namespace

std::string write_browser_page(const BrowserPage& page) {
    PageForPage shown{page.location, page.url, page.title, page.text, {}};
    for (const auto& link : page.links)
        shown.links.push_back({link.label});
    return core::json::compact(shown);
}

asio::awaitable<Result<BrowserPage>> read_preview_page(host::WindowHost& windows, std::string_view label,
                                                       std::optional<url::Url> expected,
                                                       std::optional<url::Url> previous, ReadPolicy policy) {
    std::optional<std::string> remembered;
    for (int number = 0; number < policy.attempts; ++number) {
        auto step = co_await attempt(windows, label, expected, previous, remembered, policy.eval);
        if (!step)
            co_return std::unexpected(step.error());
        if (*step)
            co_return std::move(**step);
        co_await pause(policy.pause);
    }
    co_return fail(std::string(kPageNotLoaded));
}

bool keep_same_origin_link(const url::Url& page, std::string_view link) {
    auto parsed = url::parse_url(link);
    return parsed && is_external_site_url(*parsed) && same_origin(*parsed, page);
}

const PageLink* find_link_by_label(std::span<const PageLink> links, std::size_t& position, std::string_view label) {
    // The reader has trimmed the links' own labels already.
    return find_by_label(
        links, position, label, [](const PageLink& link) { return link.label; }, lower_case);
}

}  // namespace orvane::desktop::browser
