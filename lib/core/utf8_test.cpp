#include "core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::core {
namespace {

TEST(Utf8, ValidationFindsTheFirstFault) {
    struct Case {
        std::string text;
        std::optional<std::size_t> bad;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"plain ascii", std::nullopt},
        {"привет ✓ 😀", std::nullopt},
        {"\x7f", std::nullopt},
        {"\xf4\x8f\xbf\xbf", std::nullopt},  // U+10FFFF
        {"ab\x80", 2},                       // lone continuation byte
        {"\xc0\xaf", 0},                     // overlong '/'
        {"\xc1\xbf", 0},                     // overlong
        {"\xe0\x9f\xbf", 0},                 // overlong three-byte form
        {"\xf0\x8f\xbf\xbf", 0},             // overlong four-byte form
        {"\xed\xa0\x80", 0},                 // surrogate U+D800
        {"\xf4\x90\x80\x80", 0},             // above U+10FFFF
        {"\xf5\x80\x80\x80", 0},
        {"\xff", 0},
        {"ok\xd0", 2},        // cut at the end
        {"x\xe2\x9c", 1},     // cut inside three bytes
        {"\xe2\x28\xa1", 0},  // bad second byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_invalid_utf8(c.text), c.bad) << testing::PrintToString(c.text);
        EXPECT_EQ(check_utf8(c.text).has_value(), !c.bad.has_value());
    }
    EXPECT_EQ(check_utf8("ab\x80").error().text, "invalid UTF-8 at byte 2");
}

// ASCII is skipped a word at a time: a fault or a multi-byte character is found at every
// offset around the word boundaries, and so is a cut at the very end.
TEST(Utf8, ValidationFindsFaultsAtEveryOffsetOfLongText) {
    for (std::size_t at = 0; at < 20; ++at) {
        const std::string ascii(at, 'a');
        EXPECT_EQ(find_invalid_utf8(ascii + "\x80" + std::string(9, 'b')), at) << at;
        EXPECT_EQ(find_invalid_utf8(ascii + "\xe2\x82\xac" + std::string(9, 'b')), std::nullopt) << at;
        EXPECT_EQ(find_invalid_utf8(ascii + "\xe2\x82"), at) << at;
    }
}

TEST(Utf8, DecodesCodePointsAtEveryLength) {
    const std::string text = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // A é € 😀
    const char32_t expected[] = {U'A', U'é', U'€', U'😀'};
    std::size_t pos = 0;
    for (char32_t cp : expected) {
        const Utf8Step step = decode_utf8(text, pos);
        ASSERT_TRUE(step.code_point);
        EXPECT_EQ(*step.code_point, cp);
        pos += step.length;
    }
    EXPECT_EQ(pos, text.size());

    std::string encoded;
    for (char32_t cp : expected)
        append_utf8(encoded, cp);
    EXPECT_EQ(encoded, text);
}

TEST(Utf8, LossyRepairReplacesEachMaximalInvalidPart) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"ok", "ok"},
        {"a\xffz", "a\uFFFDz"},
        {"\xe2\x9c", "\uFFFD"},  // one truncated character, one mark
        {"\xf0\x9f\x98", "\uFFFD"},
        {"\xc0\xaf", "\uFFFD\uFFFD"},            // overlong: each byte invalid on its own
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xe2\x9cx\x80", "\uFFFDx\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8, PrefixesNeverSplitACharacter) {
    const std::string text = "aé€😀";  // 1 + 2 + 3 + 4 bytes
    EXPECT_EQ(utf8_prefix_bytes(text, 0), "");
    EXPECT_EQ(utf8_prefix_bytes(text, 2), "a");
    EXPECT_EQ(utf8_prefix_bytes(text, 3), "aé");
    EXPECT_EQ(utf8_prefix_bytes(text, 9), "aé€");
    EXPECT_EQ(utf8_prefix_bytes(text, 100), text);
    EXPECT_EQ(utf8_prefix_chars(text, 3), "aé€");
    EXPECT_EQ(utf8_prefix_chars(text, 100), text);
    EXPECT_EQ(utf8_prefix_chars("\xff\xffz", 2), "\xff\xff");
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\u0085x y\u3000", "x y"},
        {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not White_Space
        {"\ufeffx", "\ufeffx"},              // nor is the byte-order mark
        {"\u180ex", "\u180ex"},              // Mongolian vowel separator left the set in Unicode 6.3
        {" \xa0x", "\xa0x"},                 // a lone continuation byte stops the trim
        {"x\xe3\x80", "x\xe3\x80"},          // a cut character at the end is not space
        {"\xe3\x80\x80\xe3\x80\x80", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim_white_space(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(trim_white_space_start("  a  "), "a  ");
    EXPECT_EQ(trim_white_space_end("  a  "), "  a");
}

}  // namespace
}  // namespace orvane::core
