// browser_forms, browser_fill and browser_fill_named: the page's fields listed, one filled,
// and one named by its label filled after the user has confirmed it.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/form_fields.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "guard/secret_guard.hpp"
#include "guard/terminal_text.hpp"
#include "core/utf8.hpp"

namespace orvane::desktop::browser {
namespace {

using commands::CommandContext;
using commands::CommandKind;
using commands::error_of;
using commands::JsonText;

constexpr std::string_view kCheckNamedField = "Проверьте название и значение поля";
constexpr std::string_view kNoSuchField = "На странице нет доступного поля с таким названием";
constexpr std::string_view kSeveralFields = "На странице несколько полей с таким названием";
constexpr std::string_view kAddressChanged = "Адрес страницы изменился";
constexpr std::string_view kConfirmTitle = "Заполнить поле на сайте";
constexpr std::size_t kMaxLabelBytes = 480;
constexpr std::size_t kMaxValueBytes = 2000;

asio::awaitable<Result<JsonText>> browser_forms(CommandContext& context, host::Invocation&) {
    auto listing = co_await list_form_fields(context.windows);
    if (!listing)
        co_return error_of(listing);
    co_return JsonText{write_form_listing(*listing)};
}

struct FillArgs {
    std::string address;
    FormField field;
    std::string value;
};

constexpr auto json_shape(core::json::Of<FillArgs>) {
    using core::json::field;
    return commands::args_record<FillArgs>("struct FillArgs", field("address", &FillArgs::address),
                                           field("field", &FillArgs::field), field("value", &FillArgs::value));
}

struct FillNamedArgs {
    std::string label;
    std::string value;
};

constexpr auto json_shape(core::json::Of<FillNamedArgs>) {
    using core::json::field;
    return commands::args_record<FillNamedArgs>("struct FillNamedArgs", field("label", &FillNamedArgs::label),
                                                field("value", &FillNamedArgs::value));
}

asio::awaitable<Result<JsonText>> browser_fill(CommandContext& context, host::Invocation&, FillArgs args) {
    auto filled = co_await fill_form_field(context.windows, args.address, args.field, args.value);
    if (!filled)
        co_return error_of(filled);
    co_return commands::json_null();
}

bool named_fill_fits(std::string_view label, std::string_view value) {
    return !core::trim_white_space(label).empty() && label.size() <= kMaxLabelBytes &&
           !guard::has_control_char(label) && value.size() <= kMaxValueBytes &&
           value.find('\0') == std::string_view::npos;
}

host::MessageBoxRequest confirmation(const std::string& page, const std::string& label, const std::string& value) {
    return {.title = std::string(kConfirmTitle),
            .text = "Страница: " + page + "\nПоле: " + label + "\nЗначение: " + value,
            .kind = host::MessageKind::info,
            .ok_cancel = true};
}

// The dialog waits on a thread of the blocking pool. Not a coroutine itself (as
// Runtime::blocking), so the job and its captures live outside any coroutine frame.
asio::awaitable<Result<std::optional<std::size_t>>> confirm_fill(CommandContext& context,
                                                                 host::MessageBoxRequest request) {
    return context.runtime.blocking<std::optional<std::size_t>>(
        [&dialogs = context.dialogs, request = std::move(request)] {
            return host::wait_message_box(dialogs, request);
        });
}

// The dialog shows the label as typed and the page without query and fragment; the fill
// still asks for the whole listed address, so a page that moved meanwhile is not filled. The
// command waits for the dialog's job without holding a thread, and no job waits for the
// runtime: a closing program stops the runtime and the pool without anything between them
// waiting for the other.
asio::awaitable<Result<JsonText>> browser_fill_named(CommandContext& context, host::Invocation&, FillNamedArgs args) {
    const std::string& label = args.label;
    const std::string& value = args.value;
    if (!named_fill_fits(label, value))
        co_return fail(std::string(kCheckNamedField));
    if (auto clean = guard::find_secret(value); !clean)
        co_return error_of(clean);

    auto listing = co_await list_form_fields(context.windows);
    if (!listing)
        co_return error_of(listing);
    std::size_t position = 0;
    const FormField* found = find_field_by_label(listing->fields, position, label);
    if (!found)
        co_return fail(std::string(kNoSuchField));
    if (find_field_by_label(listing->fields, position, label))
        co_return fail(std::string(kSeveralFields));
    const FormField field = *found;
    auto page = url::parse_url(listing->address);
    if (!page)
        co_return fail(std::string(kAddressChanged));

    auto answer = co_await confirm_fill(context, confirmation(without_query(*page), label, value));
    if (!answer)
        co_return fail(std::string(host::kJobUnfinished));
    if (*answer != std::optional<std::size_t>(0))
        co_return JsonText{"false"};
    auto filled = co_await fill_form_field(context.windows, listing->address, field, value);
    if (!filled)
        co_return error_of(filled);
    co_return JsonText{"true"};
}

}  // namespace

commands::CommandRows form_commands() {
    return {
        commands::row("browser_fill", CommandKind::async, browser_fill),
        commands::row("browser_fill_named", CommandKind::async, browser_fill_named),
        {"browser_forms", CommandKind::async, {}, browser_forms},
    };
}

}  // namespace orvane::desktop::browser
