/*
 * Compares the written JSON with exact strings, so a change of key order or spacing fails as well
 * as a wrong value, and then checks the error text for a path that cannot be written.
 */
#include "desktop/src/repo_tools/worktree_records.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

TEST(WorktreeRecords, KeepTheirKeyOrderAndNeverWriteAPathThatIsNotUtf8) {
    const std::pair<Result<std::string>, std::string> rows[] = {
        {write_worktree({"/r/wt-1", std::nullopt}), R"({"path":"/r/wt-1","branch":null})"},
        {write_worktrees({{"/r", "main"}, {"/r/x", "feature/x"}}),
         R"([{"path":"/r","branch":"main"},{"path":"/r/x","branch":"feature/x"}])"},
        {write_worktrees({}), "[]"},
    };
    for (const auto& [written, expected] : rows) {
        ASSERT_TRUE(written) << expected;
        EXPECT_EQ(*written, expected);
    }
    const std::filesystem::path bad = std::string("/home/u/\xFF.txt");
    EXPECT_EQ(write_worktree({bad, "main"}).error().text, "path contains invalid UTF-8 characters");
    // The first record is good and the second is not: the whole array must fail, not just leave
    // out the bad entry.
    EXPECT_EQ(write_worktrees({{"/ok", std::nullopt}, {bad, std::nullopt}}).error().text,
              "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
