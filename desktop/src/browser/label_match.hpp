// Labels as people type them: Unicode White_Space trimmed from both ends, then ICU's full
// lower-case mapping in the root locale (a final sigma by its context, no Turkish dotless i).
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace orvane::desktop::browser {

std::string fold_label(std::string_view label);
// The lower-case mapping alone, for labels the page reader has trimmed already.
std::string lower_case(std::string_view text);

// The next item at or after `position` whose `fold(label_of(item))` equals `fold_label(label)`;
// `position` moves past it, or to the end, so a second call continues the same search.
template <class T, class LabelOf, class Fold>
const T* find_by_label(std::span<const T> items, std::size_t& position, std::string_view label, LabelOf label_of,
                       Fold fold) {
    const std::string wanted = fold_label(label);
    while (position < items.size()) {
        const T& item = items[position++];
        if (fold(label_of(item)) == wanted)
            return &item;
    }
    return nullptr;
}

}  // namespace orvane::desktop::browser
