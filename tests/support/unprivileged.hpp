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
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace orvane::test {

bool running_as_root();
// True inside the run that rerun_unprivileged started.
bool unprivileged_child();
// Runs the current test again as nobody with `env` added; success when it passed.
::testing::AssertionResult rerun_unprivileged(const std::map<std::string, std::string>& env = {});

// A copy of `file` that every user may read and run, in a temporary folder open to all,
// removed with this object. Whatever runs as another user is copied here first: the
// checkout itself may sit in a private home folder that only its owner can enter.
class SharedCopy {
public:
    explicit SharedCopy(const std::filesystem::path& file);
    const std::filesystem::path& path() const { return path_; }

private:
    TempFolder folder_{"orvane-shared-"};
    std::filesystem::path path_;
};

}  // namespace orvane::test
