// browser_read, browser_follow, browser_excerpt and browser_click: the interactive page read,
// a link followed by its label, the page's excerpt, and one button pressed on a local page.
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/page_reading.hpp"
#include "desktop/src/browser/page_scripts.hpp"
#include "desktop/src/browser/preview_windows.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "guard/terminal_text.hpp"

namespace orvane::desktop::browser {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

constexpr std::string_view kPageMoved = "Страница уже изменилась. Попросите показать текущие ссылки";
constexpr std::string_view kNoSuchLink = "На странице нет видимой ссылки с такой подписью";
constexpr std::string_view kSeveralLinks = "Найдено несколько ссылок с такой подписью. Уточните ссылку в окне сайта";
constexpr std::string_view kLinkLeaves = "Страница изменилась или ссылка ведёт на другой сайт";
constexpr std::string_view kExcerptInteractive = "Для цитаты откройте страницу в интерактивном режиме";
constexpr std::string_view kExcerptUnreadable = "Не удалось прочитать текст страницы";
constexpr std::string_view kNoVisibleText = "На странице нет видимого текста";
constexpr std::string_view kClickSamePage = "Откройте ту же локальную страницу в интерактивном режиме";
constexpr std::string_view kClickLabel = "Укажите точную подпись кнопки";
constexpr std::string_view kNoSuchButton = "Уникальная доступная кнопка с такой подписью не найдена";
constexpr std::size_t kMaxButtonLabelChars = 100;

struct BrowserExcerpt {
    std::string url;
    std::string title;
    std::string text;
};

constexpr auto json_shape(core::json::Of<BrowserExcerpt>) {
    using core::json::field;
    return core::json::record<BrowserExcerpt>("struct BrowserExcerpt", field("url", &BrowserExcerpt::url),
                                              field("title", &BrowserExcerpt::title),
                                              field("text", &BrowserExcerpt::text));
}

struct ReadArgs {
    std::optional<std::string> address;
};

constexpr auto json_shape(core::json::Of<ReadArgs>) {
    return commands::args_record<ReadArgs>("struct ReadArgs", core::json::field("address", &ReadArgs::address));
}

struct FollowArgs {
    std::optional<std::string> location;
    std::string label;
};

constexpr auto json_shape(core::json::Of<FollowArgs>) {
    using core::json::field;
    return commands::args_record<FollowArgs>("struct FollowArgs", field("location", &FollowArgs::location),
                                             field("label", &FollowArgs::label));
}

struct ClickArgs {
    std::string address;
    std::string label;
};

constexpr auto json_shape(core::json::Of<ClickArgs>) {
    using core::json::field;
    return commands::args_record<ClickArgs>("struct ClickArgs", field("address", &ClickArgs::address),
                                            field("label", &ClickArgs::label));
}

asio::awaitable<Result<JsonText>> browser_read(CommandContext& context, host::Invocation&, ReadArgs args) {
    const std::optional<std::string>& address = args.address;
    std::optional<url::Url> expected, previous;
    if (address) {
        auto checked = check_site_address(*address);
        if (!checked)
            co_return error_of(checked);
        expected = std::move(*checked);
        if (context.windows.has_window(kLiveLabel)) {
            auto shown = window_address(context.windows, kLiveLabel);
            if (shown)
                previous = std::move(*shown);
        }
        if (auto opened = open_preview_window(context.windows, *address, true); !opened)
            co_return error_of(opened);
    }
    auto label = live_preview_window(context.windows);
    if (!label)
        co_return error_of(label);
    auto page = co_await read_preview_page(context.windows, *label, std::move(expected), std::move(previous));
    if (!page)
        co_return error_of(page);
    co_return JsonText{write_browser_page(*page)};
}

asio::awaitable<Result<JsonText>> browser_follow(CommandContext& context, host::Invocation&, FollowArgs args) {
    const std::optional<std::string>& location = args.location;
    const std::string& wanted = args.label;

    auto label = live_preview_window(context.windows);
    if (!label)
        co_return error_of(label);
    auto shown = context.windows.current_uri(*label);
    if (!shown)
        co_return error_of(shown);
    if (location && *location != *shown)
        co_return fail(std::string(kPageMoved));
    auto here = url::parse_url(*shown);
    if (!here)
        co_return error_of(here);
    auto page = co_await read_preview_page(context.windows, *label, *here, std::nullopt);
    if (!page)
        co_return error_of(page);

    std::size_t position = 0;
    const PageLink* link = find_link_by_label(page->links, position, wanted);
    if (!link)
        co_return fail(std::string(kNoSuchLink));
    if (find_link_by_label(page->links, position, wanted))
        co_return fail(std::string(kSeveralLinks));
    auto target = url::parse_url(link->address);
    if (!target)
        co_return error_of(target);

    auto again = context.windows.current_uri(*label);
    if (!again)
        co_return error_of(again);
    if (*again != *shown || !same_origin(*target, *here) || !is_external_site_url(*target))
        co_return fail(std::string(kLinkLeaves));
    if (auto navigated = context.windows.navigate(*label, target->href()); !navigated)
        co_return error_of(navigated);
    if (auto focused = context.windows.focus(*label); !focused)
        co_return error_of(focused);
    auto followed = co_await read_preview_page(context.windows, *label, *target, *here);
    if (!followed)
        co_return error_of(followed);
    co_return JsonText{write_browser_page(*followed)};
}

asio::awaitable<Result<JsonText>> browser_excerpt(CommandContext& context, host::Invocation&) {
    auto label = current_preview_window(context.windows);
    if (!label)
        co_return error_of(label);
    if (*label != kLiveLabel)
        co_return fail(std::string(kExcerptInteractive));
    auto shown = context.windows.current_uri(*label);
    if (!shown)
        co_return error_of(shown);
    auto checked = check_site_address(*shown);
    if (!checked)
        co_return error_of(checked);
    auto answer = co_await eval_in_preview(context.windows, *label, excerpt_call());
    if (!answer)
        co_return error_of(answer);
    auto texts = core::json::read<std::vector<std::string>>(*answer);
    if (!texts || texts->size() != 2)
        co_return fail(std::string(kExcerptUnreadable));
    if ((*texts)[1].empty())
        co_return fail(std::string(kNoVisibleText));
    co_return commands::json_text(BrowserExcerpt{without_query(*checked), (*texts)[0], (*texts)[1]});
}

asio::awaitable<Result<JsonText>> browser_click(CommandContext& context, host::Invocation&, ClickArgs args) {
    auto checked = check_site_address(args.address);
    if (!checked)
        co_return error_of(checked);
    auto label = current_preview_window(context.windows);
    if (!label)
        co_return error_of(label);
    auto shown = context.windows.current_uri(*label);
    if (!shown)
        co_return error_of(shown);
    if (!is_local_host(*checked) || checked->href() != *shown || *label != kLiveLabel)
        co_return fail(std::string(kClickSamePage));
    const std::string_view name = core::trim_white_space(args.label);
    const bool fits = core::utf8_prefix_chars(name, kMaxButtonLabelChars).size() == name.size();
    if (name.empty() || !fits || guard::has_control_char(name))
        co_return fail(std::string(kClickLabel));
    auto answer = co_await eval_in_preview(context.windows, *label, click_call(checked->href(), name));
    if (!answer)
        co_return error_of(answer);
    if (*answer != "true")
        co_return fail(std::string(kNoSuchButton));
    if (auto focused = context.windows.focus(*label); !focused)
        co_return error_of(focused);
    co_return commands::json_null();
}

}  // namespace

commands::CommandRows reading_commands() {
    return {
        commands::row("browser_click", CommandKind::async, browser_click),
        {"browser_excerpt", CommandKind::async, {}, browser_excerpt},
        commands::row("browser_follow", CommandKind::async, browser_follow),
        commands::row("browser_read", CommandKind::async, browser_read),
    };
}

}  // namespace orvane::desktop::browser
