// The form fields of the interactive page: listed by the form script, and one of them filled
// after the script has found it again by the listing's values.
#pragma once
#include "core/result.hpp"
#include "desktop/host/window_host.hpp"
#include "desktop/src/browser/page_eval.hpp"
#include "desktop/src/browser/page_records.hpp"

#include <asio/awaitable.hpp>
#include <span>
#include <string>
#include <vector>

namespace orvane::desktop::browser {

inline constexpr std::string_view kPageChanged = "Страница изменилась. Обновите список полей";

struct FormListing {
    std::string address;  // the window's address when it was listed
    std::vector<FormField> fields;
};
std::string write_form_listing(const FormListing& listing);

asio::awaitable<Result<FormListing>> list_form_fields(host::WindowHost& windows, EvalLimits limits = {});
asio::awaitable<Result<void>> fill_form_field(host::WindowHost& windows, std::string_view address,
                                              const FormField& field, std::string_view value, EvalLimits limits = {});

// The next field at or after `position` whose trimmed, lower-cased label equals the trimmed,
// lower-cased `label`; `position` moves past it, or to the end.
const FormField* find_field_by_label(std::span<const FormField> fields, std::size_t& position, std::string_view label);

}  // namespace orvane::desktop::browser
