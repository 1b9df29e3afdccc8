// Permission checks for tests that run as root. Root passes every file permission check, so
// a test of a refusal ("Permission denied") has its checking half run again as the user
// nobody: the test prepares the files as root, then re-runs only itself under
// `setpriv --reuid=nobody --regid=nogroup --clear-groups`, handing over what it prepared
// through environment variables, and asserts that run passed.
//
//     TEST(Listing, FailsOnAnUnreadableFolder) {
//         if (!test::unprivileged_child()) {
//             ... prepare `folder` as root ...
//             if (test::running_as_root()) {
//                 EXPECT_TRUE(test::rerun_unprivileged({{"PROJECT", folder}}));
//                 return;
//             }
//         }
//         ... the checks, with std::getenv("PROJECT") in the child ...
//     }
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvane::test {

bool running_as_root();
// True inside the run that rerun_unprivileged started.
bool unprivileged_child();
// Runs the current test again as nobody with `env` added; success when it passed.
::testing::AssertionResult rerun_unprivileged(const std::map<std::string, std::string>& env = {});

}  // namespace orvane::test
