#include "core/random.hpp"
#include "core/sha256.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orvane::core {
namespace {

TEST(UuidV4, IsCanonicalLowerCaseWithVersionAndVariantBits) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = uuid_v4();
        ASSERT_TRUE(id);
        EXPECT_TRUE(std::regex_match(*id, form)) << *id;
        seen.insert(*id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(RandomAlnum, DrawsOnlyLettersAndDigits) {
    auto name = random_alnum(600);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 600u);
    EXPECT_TRUE(std::regex_match(*name, std::regex("[A-Za-z0-9]+")));
    EXPECT_EQ(random_alnum(0).value(), "");
}

TEST(Sha256Hex, MatchesKnownVectors) {
    struct Case {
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
    for (const auto& c : cases)
        EXPECT_EQ(sha256_hex(c.in), c.hex) << c.in.size();
}

}  // namespace
}  // namespace orvane::core
