/*
 * Checks that a SecretBuffer keeps its bytes through growth and moves, and that wiping leaves
 * zeros in memory. The wiping tests keep a raw pointer to the storage and read through it
 * afterwards, which is valid only while the owner still holds that allocation.
 */
#include "core/secret.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvane::core {
namespace {

TEST(SecretBuffer, HoldsItsBytesAcrossGrowthAndMoves) {
    SecretBuffer secret("orv_");
    for (int i = 0; i < 100; ++i)
        secret.append("0123456789");
    // 4 bytes of prefix and 100 appends of 10.
    EXPECT_EQ(secret.size(), 1004u);
    EXPECT_TRUE(secret.view().starts_with("orv_0123"));

    SecretBuffer moved(std::move(secret));
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(moved.size(), 1004u);

    // Starts with a byte of its own, so the move assignment has an allocation to release first.
    SecretBuffer other("x");
    other = std::move(moved);
    EXPECT_EQ(other.size(), 1004u);
    EXPECT_TRUE(moved.empty());
}

TEST(SecretBuffer, TakingAStringWipesTheSource) {
    std::string source(64, 'k');
    const char* storage = source.data();
    SecretBuffer secret(std::move(source));
    EXPECT_EQ(secret, std::string(64, 'k'));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.data(), storage);  // same allocation, now zeros
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(storage[i], '\0');
}

TEST(SecretBuffer, ResizeExposesZerosAndClearWipes) {
    SecretBuffer secret("abcdef");
    secret.resize(3);
    // Six bytes still fit the existing allocation, so the zeros seen here are those left by
    // shrinking over "def".
    secret.resize(6);
    EXPECT_EQ(secret.view(), std::string_view("abc\0\0\0", 6));
    const char* storage = secret.data();
    secret.clear();
    EXPECT_TRUE(secret.empty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(storage[i], '\0');
}

TEST(Wipe, ZeroesTheWholeAllocationOfAString) {
    std::string text(100, 's');
    // Shortening leaves the allocation in place, which keeps all 100 positions readable below.
    text.resize(10);  // bytes past the length are still the secret's
    const char* storage = text.data();
    wipe(text);
    EXPECT_TRUE(text.empty());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(storage[i], '\0') << i;
}

}  // namespace
}  // namespace orvane::core
