#include "desktop/src/browser/form_fields.hpp"

#include "core/json.hpp"
#include "desktop/src/browser/label_match.hpp"
#include "desktop/src/browser/page_scripts.hpp"
#include "desktop/src/browser/preview_windows.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "guard/secret_guard.hpp"

namespace orvane::desktop::browser {
namespace {

constexpr std::string_view kCheckField = "Проверьте значение и длину поля формы";
constexpr std::string_view kFieldRefused = "Поле изменилось или не принимает это значение";
constexpr std::size_t kMaxValueBytes = 2000;
constexpr std::size_t kMaxNameBytes = 480;

}  // namespace

std::string write_form_listing(const FormListing& listing) {
    std::string out = "{\"address\":";
    core::json::write_string(out, listing.address);
    out += ",\"fields\":";
    core::json::write_array(out, listing.fields);
    out += "}";
    return out;
}

asio::awaitable<Result<FormListing>> list_form_fields(host::WindowHost& windows, EvalLimits limits) {
    auto label = live_preview_window(windows);
    if (!label)
        co_return std::unexpected(label.error());
    auto shown = window_address(windows, *label);
    if (!shown)
        co_return std::unexpected(shown.error());
    std::string address = shown->href();
    auto answer = co_await eval_in_preview(windows, *label, form_list_call(address), limits);
    if (!answer)
        co_return std::unexpected(answer.error());
    auto fields = core::json::read<std::vector<FormField>>(*answer);
    if (!fields)
        co_return fail(std::string(kPageChanged));
    co_return FormListing{std::move(address), std::move(*fields)};
}

asio::awaitable<Result<void>> fill_form_field(host::WindowHost& windows, std::string_view address,
                                              const FormField& field, std::string_view value, EvalLimits limits) {
    auto checked = check_site_address(address);
    if (!checked)
        co_return std::unexpected(checked.error());
    auto label = live_preview_window(windows);
    if (!label)
        co_return std::unexpected(label.error());
    if (!is_external_site_url(*checked))
        co_return fail(std::string(kPageChanged));
    auto shown = window_address(windows, *label);
    if (!shown)
        co_return std::unexpected(shown.error());
    if (shown->href() != checked->href())
        co_return fail(std::string(kPageChanged));
    if (value.size() > kMaxValueBytes || value.find('\0') != std::string_view::npos ||
        field.label.size() > kMaxNameBytes || field.name.size() > kMaxNameBytes)
        co_return fail(std::string(kCheckField));
    if (auto clean = guard::find_secret(value); !clean)
        co_return std::unexpected(clean.error());
    auto answer = co_await eval_in_preview(windows, *label, form_fill_call(checked->href(), field, value), limits);
    if (!answer)
        co_return std::unexpected(answer.error());
    if (*answer != "true")
        co_return fail(std::string(kFieldRefused));
    if (auto focused = windows.focus(*label); !focused)
        co_return std::unexpected(focused.error());
    co_return Result<void>{};
}

const FormField* find_field_by_label(std::span<const FormField> fields, std::size_t& position, std::string_view label) {
    return find_by_label(
        fields, position, label, [](const FormField& field) { return field.label; }, fold_label);
}

}  // namespace orvane::desktop::browser
