/*
 * Checks the exact text that write_task_snapshot produces, and its refusal of paths that are not
 * UTF-8. One snapshot resembles a running task and the other a restored one, so optional values
 * appear both absent and present.
 */
#include "desktop/src/tasks/task_snapshot.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::tasks {
namespace {

TEST(TaskSnapshotRecord, KeepsItsKeyOrderAndWritesAbsentValuesAsNull) {
    // Base and status are left unset and must come out as null. The Cyrillic path must come out as
    // plain UTF-8, without escapes.
    TaskSnapshot running{.id = 1734000000000,
                         .project = "/home/u/проект",
                         .mode = agent::Mode::workspace_write,
                         .steps = 3,
                         .pending = 2,
                         .files = {"a.py", "src/b.rs"},
                         .metadata_saved = true};
    TaskSnapshot restored{.id = 7,
                          .project = "/p",
                          .base = "abc123",
                          .status = agent::TaskStatus::stopped,
                          .verification = agent::Verification::failed,
                          .restored = true};
    // The rows compare raw text, because comparing parsed objects could hide a change in key
    // order.
    const std::pair<Result<std::string>, std::string> rows[] = {
        {write_task_snapshot(running),
         R"({"id":1734000000000,"project":"/home/u/проект","mode":"workspace_write","base":null,"status":null,)"
         R"("steps":3,"pending":2,"accepted":0,"rejected":0,"verification":"skipped","files":["a.py","src/b.rs"],)"
         R"("restored":false,"metadata_saved":true})"},
        {write_task_snapshot(restored),
         R"({"id":7,"project":"/p","mode":"read_only","base":"abc123","status":"stopped","steps":0,"pending":0,)"
         R"("accepted":0,"rejected":0,"verification":"failed","files":[],"restored":true,"metadata_saved":false})"},
    };
    for (const auto& [written, expected] : rows) {
        ASSERT_TRUE(written) << expected;
        EXPECT_EQ(*written, expected);
    }
}

TEST(TaskSnapshotRecord, APathThatIsNotUtf8IsNeverWritten) {
    // The byte FF occurs in no valid UTF-8 sequence.
    const std::filesystem::path bad = std::string("/home/u/\xFF.txt");
    EXPECT_EQ(write_task_snapshot({.project = bad}).error().text, "path contains invalid UTF-8 characters");
    // The bad path comes second in the list, after much of the text is already built, and still
    // only the error is returned.
    EXPECT_EQ(write_task_snapshot({.project = "/p", .files = {"ok", bad}}).error().text,
              "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace orvane::desktop::tasks
