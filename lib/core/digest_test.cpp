/*
 * Checks hex decoding down to its exact error texts, then Ed25519 verification against one known
 * signature and small changes to signature, message and key. The key and signature are themselves
 * decoded from hex, so the second test relies on what the first one checks.
 */
#include "core/ed25519.hpp"
#include "core/hex.hpp"

#include <gtest/gtest.h>

namespace orvane::core {
namespace {

// Bad hex becomes an empty string, so a typo in a signature literal shows up as a failed
// verification, not as a decoding error.
std::string bytes_of(std::string_view hex) {
    auto bytes = hex_decode(hex);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(HexDecode, TakesEitherCaseAndRefusesAnythingElse) {
    auto bytes = hex_decode("00fFa0");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<unsigned char>{0x00, 0xff, 0xa0}));
    EXPECT_TRUE(hex_decode("") && hex_decode("")->empty());
    // " 00" and "00\n" also have an odd length, yet expect the character error, because the
    // decoder scans every character before it looks at the length.
    struct Case {
        std::string_view text, error;
    } refused[] = {
        {"abc", "Odd number of hex digits"},
        {"0g", "Invalid hex character at position 1"},
        {" 00", "Invalid hex character at position 0"},
        {"00\n", "Invalid hex character at position 2"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(hex_decode(c.text).error().text, c.error) << c.text;
}

// RFC 8032, section 7.1, test 1 (the empty message).
TEST(Ed25519, VerifiesTheStandardVectorAndNothingNearIt) {
    Ed25519PublicKey key{};
    auto key_bytes = hex_decode("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    ASSERT_TRUE(key_bytes);
    // The copy has no bounds check of its own; the 64 digits give 32 bytes, exactly the size of
    // the key.
    std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
    const std::string signature = bytes_of(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
        "24655141438e7a100b");
    EXPECT_TRUE(ed25519_verify(key, "", signature));

    EXPECT_FALSE(ed25519_verify(key, "x", signature));
    EXPECT_FALSE(ed25519_verify(key, "", signature.substr(0, 63)));
    // Appends a real zero byte, making 65, so the length check refuses it even though the first 64
    // bytes are valid.
    EXPECT_FALSE(ed25519_verify(key, "", signature + '\0'));
    std::string flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(ed25519_verify(key, "", flipped));
    Ed25519PublicKey other = key;
    other[0] ^= 1;
    EXPECT_FALSE(ed25519_verify(other, "", signature));
}

}  // namespace
}  // namespace orvane::core
