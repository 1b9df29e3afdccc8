// Labels as people type them: Unicode White_Space trimmed from both ends, then ICU's full
// lower-case mapping in the root locale (a final sigma by its context, no Turkish dotless i).
#pragma once
#include <string>
#include <string_view>

namespace orvane::desktop::browser {

std::string fold_label(std::string_view label);
// The lower-case mapping alone, for labels the page reader has trimmed already.
std::string lower_case(std::string_view text);

}  // namespace orvane::desktop::browser
