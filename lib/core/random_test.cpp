/*
 * Checks the form of generated UUIDs and names, with 200 UUIDs free of repeats as a modest sign of
 * randomness.
 */
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orvane::core {
namespace {

TEST(UuidV4, IsCanonicalLowerCaseWithVersionAndVariantBits) {
    // The fourth group starts with 8, 9, a or b because the top two bits of that byte are fixed to
    // 10.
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
    // More than one 32-byte pool can supply, so the refill loop runs many times.
    auto name = random_alnum(600);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 600u);
    EXPECT_TRUE(std::regex_match(*name, std::regex("[A-Za-z0-9]+")));
    EXPECT_EQ(random_alnum(0).value(), "");
}

}  // namespace
}  // namespace orvane::core
