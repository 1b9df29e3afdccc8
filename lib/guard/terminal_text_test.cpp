#include "guard/terminal_text.hpp"

#include <gtest/gtest.h>

namespace orvane::guard {
namespace {

TEST(StripControlChars, DropsControlsAndKeepsEverythingElse) {
    using namespace std::literals;
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"a\r\nb", "a\nb"},
        {"tab\tand\nline feed", "tab\tand\nline feed"},
        {"\x1b[31mred\x1b[0m", "[31mred[0m"},  // only the escape goes
        {"a\x00"
         "b\x01\x1f\x7f"
         "c"sv,
         "abc"},
        {"next\u0085line", "nextline"},  // C1: NEL
        {"\u0080\u009f", ""},            // both ends of C1
        {"nbsp\u00a0stays \u00a1", "nbsp\u00a0stays \u00a1"},
        {"zero\u200bwidth \u202e bidi", "zero\u200bwidth \u202e bidi"},
        {"emoji 😀 и кириллица", "emoji 😀 и кириллица"},
        // bytes that are not UTF-8 become U+FFFD, so none can join a later one
        {"lone \x85 byte \xc2", "lone \ufffd byte \ufffd"},
        {"\xc2\x01\x85", "\ufffd\ufffd"},
        {"\xe2\x82x", "\ufffdx"},  // one replacement for a cut-off character
        {"\xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf", "\ufffd\ufffd\ufffd \ufffd\ufffd\ufffd\ufffd \ufffd\ufffd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strip_control_chars(c.in), c.out) << testing::PrintToString(std::string(c.in));
}

TEST(HasControlChar, FindsEveryControlAndNothingElse) {
    using namespace std::literals;
    const std::pair<std::string_view, bool> cases[] = {
        {"", false},
        {"https://a.example/x?y", false},
        {"tab\there", true},
        {"line\nfeed", true},
        {"nul\0"sv, true},
        {"del\x7f", true},
        {"\u0080", true},
        {"\u009f", true},
        {"\u00a0 nbsp", false},
        {"é и 😀", false},
        {"\xc2", false},
        {"\xc2\xa0", false},
    };
    for (auto [text, found] : cases)
        EXPECT_EQ(has_control_char(text), found) << testing::PrintToString(std::string(text));
}

}  // namespace
}  // namespace orvane::guard
