/*
 * Checks the hook lookup in whichever kind of build it is compiled for, and that the product
 * settings have been filled in.
 */
#include "core/product.hpp"
#include "core/test_hooks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane {
namespace {

TEST(TestHooks, ReadOnlyTheirOwnVariablesAndOnlyWhenCompiledIn) {
    ::setenv("ORVANE_TEST_SAMPLE", "value", 1);
    ::setenv("ORVANE_TEST_EMPTY", "", 1);
    // The expected answer follows the build, so the test holds with hooks compiled in or left out.
    if (test_hooks::kEnabled) {
        EXPECT_EQ(test_hooks::get("SAMPLE"), "value");
    } else {
        EXPECT_EQ(test_hooks::get("SAMPLE"), std::nullopt);
    }
    // Nothing is expected in either build, hence no branch.
    EXPECT_EQ(test_hooks::get("EMPTY"), std::nullopt);
    EXPECT_EQ(test_hooks::get("MISSING"), std::nullopt);
}

TEST(Product, SettingsComeFromTheBuild) {
    EXPECT_TRUE(product::kApiBase.starts_with("https://"));
    EXPECT_FALSE(product::kKeyPrefix.empty());
}

}  // namespace
}  // namespace orvane
