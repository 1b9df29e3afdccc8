// The call texts of the fixed page scripts (scripts/*.js, compiled in). Every value put into
// a script goes in as a JSON string literal or JSON text, never spliced in raw.
#pragma once
#include "desktop/src/browser/page_records.hpp"

#include <string>
#include <string_view>

namespace orvane::desktop::browser {

std::string reader_call(std::string_view address);
std::string excerpt_call();
std::string click_call(std::string_view address, std::string_view label);
std::string form_list_call(std::string_view address);
std::string form_fill_call(std::string_view address, const FormField& field, std::string_view value);

}  // namespace orvane::desktop::browser
