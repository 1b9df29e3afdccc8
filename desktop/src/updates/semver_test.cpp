/*
 * Table-driven checks of the strict parser and of the precedence order. The first test folds each
 * parse result, version or error, into one string and compares that with the table. The second
 * walks an ascending list, compares neighbours in both directions, then sets equal precedence
 * against full equality.
 */
#include "desktop/src/updates/semver.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::updates {
namespace {

// The outcome is either the parsed parts set apart by spaces or the exact error text. The two long
// numbers sit on either side of the 64-bit limit: 18446744073709551615 is the largest value that
// fits, one more is refused.
TEST(Semver, ParsesStrictlyWithItsOwnTexts) {
    struct Case {
        std::string_view text, outcome;
    } cases[] = {
        {"0.1.13", "0.1.13"},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
        {"1.2.3-beta.1", "1.2.3 -beta.1"},
        {"1.2.3+build.05", "1.2.3 +build.05"},
        {"1.2.3-rc-1.0+x-y", "1.2.3 -rc-1.0 +x-y"},
        {"", "empty version text"},
        {"v1.2.3", "unexpected character 'v' in major version number"},
        {"1.2", "unexpected end of version text in patch version number"},
        {"1", "unexpected end of version text in minor version number"},
        {"1.2.", "unexpected end of version text in patch version number"},
        {"01.2.3", "leading zero in major version number"},
        {"1.02.3", "leading zero in minor version number"},
        {"1.2.3.4", "unexpected character '.' after patch version number"},
        {"1.2x.3", "unexpected character 'x' after minor version number"},
        {" 1.2.3", "unexpected character ' ' in major version number"},
        {"1.2.3 ", "unexpected character ' ' after patch version number"},
        {"1.2.3-", "empty identifier in pre-release part"},
        {"1.2.3-a..b", "empty identifier in pre-release part"},
        {"1.2.3-01", "leading zero in a number of the pre-release part"},
        {"1.2.3-a_b", "unexpected character '_' after pre-release part"},
        {"1.2.3+", "empty identifier in build part"},
        {"1.2.3+a+b", "unexpected character '+' after build part"},
        {"1.2.3-\xc3\xa9", "unexpected character \\xc3 in pre-release part"},
        {"18446744073709551616.0.0", "major version number is larger than 18446744073709551615"},
    };
    for (const auto& c : cases) {
        auto v = parse_version(c.text);
        // The added spaces show where the parser split: had "+x-y" stayed inside the pre-release
        // part, the text would read "1.2.3 -rc-1.0+x-y" and not match.
        std::string shown =
            v ? v->core_text() + (v->pre.empty() ? "" : " -" + v->pre) + (v->build.empty() ? "" : " +" + v->build)
              : v.error().text;
        EXPECT_EQ(shown, c.outcome) << c.text;
    }
}

TEST(Semver, OrdersByPrecedence) {
    // Ascending, as Semantic Versioning 2.0.0 lists them, plus numbers that differ in length.
    const char* ordered[] = {"0.1.9",         "0.1.13",           "0.2.0",      "1.0.0-alpha",
                             "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",      "10.0.0"};
    // Twelve entries make eleven neighbouring pairs. A new entry must go in its ascending place
    // and be a valid version, as the results are dereferenced directly.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = *parse_version(ordered[i]), b = *parse_version(ordered[i + 1]);
        EXPECT_TRUE(compare_precedence(a, b) < 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_TRUE(compare_precedence(b, a) > 0) << ordered[i + 1] << " > " << ordered[i];
    }
    // The save command depends on this difference: it compares with full equality, so "0.2.0+1"
    // does not match an offered "0.2.0".
    auto built = *parse_version("1.0.0+5"), plain = *parse_version("1.0.0");
    EXPECT_TRUE(compare_precedence(built, plain) == 0);
    EXPECT_NE(built, plain);  // equality takes every part
}

}  // namespace
}  // namespace orvane::desktop::updates
