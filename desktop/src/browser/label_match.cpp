#include "desktop/src/browser/label_match.hpp"

#include "core/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvane::desktop::browser {

std::string fold_label(std::string_view label) { return lower_case(core::trim_white_space(label)); }

std::string lower_case(std::string_view trimmed) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace orvane::desktop::browser
