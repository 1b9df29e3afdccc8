/*
 * Pins the codec down from both sides: fixed pairs are checked in each direction, binary prefixes
 * go out and back, and near-miss texts must be refused with the exact error constant. Failures
 * print the text or length at hand, which identifies the entry.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::core {
namespace {

using namespace std::literals;

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // The entry with a zero byte needs its `sv` suffix: a view built from the plain literal would
    // stop at the zero and hold two bytes instead of four.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\x00\x3f"sv, "//4APw=="},
        {"файл", "0YTQsNC50Ls="},
    };
    for (auto [bytes, text] : vectors) {
        EXPECT_EQ(base64_encode(bytes), text) << text;
        auto decoded = base64_decode(text);
        // Has to stop the test on failure, since the next check dereferences the result.
        ASSERT_TRUE(decoded) << text << ": " << decoded.error().text;
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    // Lengths run 0, 37, 74 and so on up to 222; modulo 3 they cycle through 0, 1 and 2, so
    // unpadded, "==" and "=" endings all occur.
    for (std::size_t length = 0; length <= bytes.size(); length += 37) {
        auto part = std::string_view(bytes).substr(0, length);
        EXPECT_EQ(base64_decode(base64_encode(part)).value(), part) << length;
    }
}

TEST(Base64, RefusesEveryNonCanonicalText) {
    // Length outranks characters: "Zm9v\n" has five characters and reports padding, while "Zm9\n"
    // has four and reports the character. In "Zh==", `h` is 33, binary 100001; its top two bits
    // finish the byte and the remaining 0001 is not zero.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"Zg", kBase64InvalidPadding},  // padding left out
        {"Zm8", kBase64InvalidPadding},
        {"Zg=", kBase64InvalidPadding},
        {"Zg===", kBase64InvalidPadding},
        {"Z===", kBase64InvalidPadding},  // three padding characters
        {"====", kBase64InvalidPadding},
        {"Zg==Zm8=", kBase64InvalidPadding},  // padding inside the text
        {"Z=g=", kBase64InvalidPadding},
        {"Zm9v\n", kBase64InvalidPadding},
        {"Zm9v Zm8", kBase64InvalidCharacter},  // white space inside
        {"Zm9\n", kBase64InvalidCharacter},
        {"Zm9-", kBase64InvalidCharacter},  // the URL alphabet is another encoding
        {"Zm9_", kBase64InvalidCharacter},
        {"Zm9\xC3", kBase64InvalidCharacter},
        {"Zh==", kBase64InvalidTrailingBits},  // "f" with unused bits set
        {"Zm9=", kBase64InvalidTrailingBits},
        {"Zm+=", kBase64InvalidTrailingBits},
    };
    for (auto [text, error] : refused) {
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error().text, error) << text;
    }
}

}  // namespace
}  // namespace orvane::core
