/*
 * Checks the one-shot hash against fixed digests, then uses it as the reference for the running
 * one. The second test therefore shows only that the two agree; the first ties them to the right
 * values.
 */
#include "platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::platform {
namespace {

TEST(Sha256Hex, MatchesKnownVectors) {
    struct Case {
        // A std::string rather than a C string, because the last case is a single NUL byte, which
        // would otherwise read as empty.
        std::string in;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // The padding's edges: 55 bytes leave room for the length in their block, 56 do not.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    };
    // A failure prints the input's length, which identifies the case without dumping a million
    // characters.
    for (const auto& c : cases)
        EXPECT_EQ(sha256_hex(c.in), c.hex) << c.in.size();
}

TEST(Sha256, RunningDigestAgreesWithOneShotAtEverySplit) {
    std::string text;
    // The bytes wrap modulo 256 (i = 37 gives 259, stored as 3). As 7 is odd, the first 256 take
    // every byte value once.
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>(i * 7);
    const std::string whole = sha256_hex(text);
    // SHA-256 works on 64-byte blocks, so the cuts fall just before, on and just after a block's
    // end; 0 and 300 make one of the two pieces empty.
    for (std::size_t cut : {0UL, 1UL, 63UL, 64UL, 65UL, 299UL, 300UL}) {
        Sha256 running;
        running.update(std::string_view(text).substr(0, cut));
        running.update(std::string_view(text).substr(cut));
        EXPECT_EQ(running.finish_hex(), whole) << cut;
    }
    // Finishing without any update must equal the digest of empty input.
    Sha256 empty;
    EXPECT_EQ(empty.finish_hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace orvane::platform
