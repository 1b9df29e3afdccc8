#include "core/ed25519.hpp"
#include "core/hex.hpp"
#include "core/sha256.hpp"

#include <gtest/gtest.h>

namespace orvane::core {
namespace {

std::string bytes_of(std::string_view hex) {
    auto bytes = hex_decode(hex);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Sha256, RunningDigestAgreesWithOneShotAtEverySplit) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
    const std::string whole = sha256_hex(text);
    for (std::size_t cut : {0UL, 1UL, 63UL, 64UL, 65UL, 299UL, 300UL}) {
        Sha256 running;
        running.update(std::string_view(text).substr(0, cut));
        running.update(std::string_view(text).substr(cut));
        EXPECT_EQ(running.finish_hex(), whole) << cut;
    }
    Sha256 empty;
    EXPECT_EQ(empty.finish_hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// FIPS 180-4's examples, and the padding's edges: 55 bytes fit one block with the length,
// 56 need a second.
TEST(Sha256, MatchesTheStandardVectors) {
    struct Case {
        std::string text;
        std::string_view digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.text), c.digest) << c.text.size();
}

TEST(HexDecode, TakesEitherCaseAndRefusesAnythingElse) {
    auto bytes = hex_decode("00fFa0");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<unsigned char>{0x00, 0xff, 0xa0}));
    EXPECT_TRUE(hex_decode("") && hex_decode("")->empty());
    struct Case {
        std::string_view text, error;
    } refused[] = {
        {"abc", "Odd number of hex digits"},
        {"0g", "Invalid hex character at position 1"},
        {" 00", "Invalid hex character at position 0"},
        {"00\n", "Invalid hex character at position 2"},
    };
    for (const auto& c : refused) EXPECT_EQ(hex_decode(c.text).error().text, c.error) << c.text;
}

// RFC 8032, section 7.1, test 1 (the empty message).
TEST(Ed25519, VerifiesTheStandardVectorAndNothingNearIt) {
    Ed25519PublicKey key{};
    auto key_bytes = hex_decode("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    ASSERT_TRUE(key_bytes);
    std::copy(key_bytes->begin(), key_bytes->end(), key.begin());
    const std::string signature = bytes_of(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(ed25519_verify(key, "", signature));

    EXPECT_FALSE(ed25519_verify(key, "x", signature));
    EXPECT_FALSE(ed25519_verify(key, "", signature.substr(0, 63)));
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
