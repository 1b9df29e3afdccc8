/*
 * Exercises the in-memory registry of tasks together with the JSON file that mirrors it. Tasks
 * enter through register_task and finish_task, their drafts are closed by close_draft or
 * reject_draft, and the file is read back raw or through load_task_metadata. The fixture gives a
 * test its own registry and temporary folder, so there is no progress file until a first save or
 * put_file. Ids come from a supplied clock, which makes them predictable.
 */
#include "desktop/src/tasks/task_registry.hpp"

#include "desktop/src/tasks/task_progress.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace orvane::desktop::tasks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using agent::Mode;
using agent::TaskStatus;
using agent::Verification;
using nlohmann::json;

// A clock frozen at one instant. The task id is the clock's time in milliseconds, so hold(root,
// 42) registers task 42.
SystemClock at(milliseconds since_1970) {
    return [since_1970] { return system_clock::time_point(duration_cast<system_clock::duration>(since_1970)); };
}

// A draft for a file that does not exist yet: the nullopt original marks a creation, where an edit
// would carry the hash and text it started from.
workspace::DraftMap one_draft(std::string path = "a.txt") {
    workspace::DraftMap drafts;
    drafts.emplace(std::move(path), workspace::Draft(std::nullopt, "new\n"));
    return drafts;
}

// The registry and the progress file are separate members, so clearing the first and keeping the
// second leaves a task that can only come from its saved record.
class TaskRegistryTest : public ::testing::Test {
protected:
    // Registers `root` at `ms` and, when `drafts` is given, finishes it completed with them.
    void hold(const std::string& root, std::int64_t ms, std::optional<workspace::DraftMap> drafts = std::nullopt) {
        // ASSERT_TRUE returns from hold alone, so a test that calls it goes on after a failed
        // registration.
        ASSERT_TRUE(register_task(registry, progress, root, Mode::workspace_write, std::nullopt, at(milliseconds(ms))));
        if (!drafts)
            return;
        agent::AgentResult result{.status = TaskStatus::completed, .steps = 3};
        ASSERT_TRUE(finish_task(registry, progress, root, &result, std::move(*drafts)));
    }
    std::string file_text() const {
        std::ifstream in(progress, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void put_file(std::string_view text) const {
        // A fresh fixture has no data folder, and ofstream does not create parent folders.
        fs::create_directories(progress.parent_path());
        std::ofstream(progress, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string root(int i) { return "/work/p" + std::to_string(i); }

    // Must stay above progress, whose initialiser builds its path from this folder.
    test::TempFolder temp{"orvane-tasks-"};
    fs::path progress = temp / "data" / "task-progress.json";
    TaskRegistry registry;
};

TEST_F(TaskRegistryTest, RegistrationMakesRoomOnlyFromDraftFreeTasks) {
    // A clock before 1970 registers nothing; the id is the time in whole milliseconds.
    EXPECT_EQ(register_task(registry, progress, "/p", Mode::read_only, {}, at(milliseconds(-1))).error().text,
              kClockBefore1970);
    EXPECT_TRUE(registry.empty());
    ASSERT_TRUE(register_task(registry, progress, "/p", Mode::read_only, "abc",
                              [] { return system_clock::time_point(seconds(1'700'000'000) + microseconds(123'999)); }));
    // 123,999 microseconds hold 123 whole milliseconds; rounding would have given 124.
    EXPECT_EQ(registry.at("/p").id, 1'700'000'000'123u);
    EXPECT_EQ(registry.at("/p").base, "abc");
    EXPECT_FALSE(registry.at("/p").status);
    registry.clear();

    // Twelve projects, each holding a draft: a thirteenth is refused, a held one too.
    for (int i = 0; i < 12; ++i)
        hold(root(i), 100 + i, one_draft());
    // The new project needs a slot, and none of the twelve can be evicted while it holds a draft.
    // Project 3 already has a slot, so its refusal below is about its own drafts and carries a
    // different error.
    EXPECT_EQ(register_task(registry, progress, root(12), Mode::read_only, {}, at(milliseconds(1))).error().text,
              kTooManyProjects);
    EXPECT_EQ(register_task(registry, progress, root(3), Mode::read_only, {}, at(milliseconds(1))).error().text,
              kPreviousDrafts);
    // A refused registration leaves the held task as it was, draft and outcome included.
    EXPECT_EQ(registry.at(root(3)).drafts.size(), 1u);
    EXPECT_EQ(registry.at(root(3)).status, TaskStatus::completed);

    // Closing the draft frees the project: it is replaced in place, nothing evicted.
    ASSERT_TRUE(reject_draft(registry, progress, root(3), 103, "a.txt"));
    // The trailing slash names the same project: the path is normalised before it becomes the key,
    // so the new id is found under the plain path.
    ASSERT_TRUE(register_task(registry, progress, root(3) + "/", Mode::read_only, {}, at(milliseconds(500))));
    EXPECT_EQ(registry.size(), 12u);
    EXPECT_EQ(registry.at(root(3)).id, 500u);

    // Two draft-free tasks with the smallest id: the first in path order goes.
    ASSERT_TRUE(reject_draft(registry, progress, root(7), 107, "a.txt"));
    // A null result ends the task without an agent outcome, and the empty map leaves project 3 a
    // draft-free candidate beside project 7.
    ASSERT_TRUE(finish_task(registry, progress, root(3), nullptr, {}));
    // Makes a tie at 500. The other ten tasks have smaller ids, between 100 and 111, but hold
    // drafts and so are passed over; of the tied two, p3 sorts before p7.
    registry.at(root(7)).id = 500;
    ASSERT_TRUE(register_task(registry, progress, root(12), Mode::read_only, {}, at(milliseconds(900))));
    EXPECT_FALSE(registry.contains(root(3)));
    EXPECT_TRUE(registry.contains(root(7)));
    EXPECT_TRUE(registry.contains(root(12)));
    EXPECT_EQ(registry.size(), 12u);
}

TEST_F(TaskRegistryTest, TheLifeOfATaskIsSavedAfterEveryChange) {
    hold("/w/site", 42);
    // Parsed values are compared, so this checks the fields and not the order of the keys.
    EXPECT_EQ(json::parse(file_text()),
              json::parse(R"([{"id":42,"project":"/w/site","mode":"workspace_write","base":null,"status":null,)"
                          R"("steps":0,"pending":0,"accepted":0,"rejected":0,"verification":"skipped"}])"));
    EXPECT_EQ(find_task(registry, "/w/site", 42).error().text, kDraftsGone);  // still running

    // b.txt goes in first, yet the snapshot lists a.txt first: files follow path order, not the
    // order of insertion.
    workspace::DraftMap drafts = one_draft("b.txt");
    drafts.emplace("a.txt", workspace::Draft(workspace::FileText{"h0", "old\n"}, "new\n"));
    agent::AgentResult result{.status = TaskStatus::limited, .steps = 10, .verification = Verification::passed};
    ASSERT_TRUE(finish_task(registry, progress, "/w/site/.", &result, std::move(drafts)));
    auto task = clone_task_snapshot(registry.at("/w/site"));
    EXPECT_EQ(task.files, (std::vector<fs::path>{"a.txt", "b.txt"}));
    EXPECT_EQ(task.pending, 2u);
    EXPECT_EQ(task.verification, Verification::passed);
    EXPECT_TRUE(task.metadata_saved);

    // A partial accept narrows the draft; the rest closes it.
    auto partial = close_draft(registry, progress, "/w/site", 42, "a.txt", "h1", "half\n");
    ASSERT_TRUE(partial);
    // a.txt still differs from its proposed text, so it stays pending beside b.txt. The accepted
    // counter counts accepts rather than files.
    EXPECT_EQ(partial->pending, 2u);
    EXPECT_EQ(partial->accepted, 1u);
    // The run ended with passed. An accept changes the files, so the earlier check no longer
    // speaks for them and the value falls back to skipped.
    EXPECT_EQ(partial->verification, Verification::skipped);
    auto narrowed = draft_proposal(registry, "/w/site", 42, "a.txt");
    ASSERT_TRUE(narrowed);
    // The text just accepted becomes the draft's new original while the proposed text stays, so
    // the next accept is measured against what was last written.
    EXPECT_EQ(narrowed->original->hash, "h1");
    EXPECT_EQ(narrowed->original->text, "half\n");
    EXPECT_EQ(narrowed->text, "new\n");
    auto whole = close_draft(registry, progress, "/w/site", 42, "a.txt", "h2", "new\n");
    ASSERT_TRUE(whole);
    // The accepted text now equals the proposal, which closes the draft: pending drops from 2 to
    // 1, and accepted reaches 2 with a single file.
    EXPECT_EQ(whole->pending, 1u);
    EXPECT_EQ(whole->accepted, 2u);
    EXPECT_EQ(whole->files, std::vector<fs::path>{"b.txt"});
    // One closed draft gives two errors, kChooseDraft on reading and kDraftClosed on accepting; a
    // wrong id gives kDraftsGone even for a draft that is open.
    EXPECT_EQ(draft_proposal(registry, "/w/site", 42, "a.txt").error().text, kChooseDraft);
    EXPECT_EQ(close_draft(registry, progress, "/w/site", 42, "a.txt", "h", "x").error().text, kDraftClosed);
    EXPECT_EQ(draft_proposal(registry, "/w/site", 41, "b.txt").error().text, kDraftsGone);

    // Without a live entry, the saved record is the task, restored.
    registry.clear();
    auto restored = task_snapshot_for(registry, progress, "/w//site/");
    // The outer value tells whether the lookup worked, the inner one whether a task was found.
    ASSERT_TRUE(restored && *restored);
    EXPECT_TRUE((*restored)->restored);
    // The record keeps counts but no file names, so pending can be 1 while the list is empty.
    EXPECT_TRUE((*restored)->files.empty());
    EXPECT_EQ((*restored)->pending, 1u);
    EXPECT_EQ((*restored)->accepted, 2u);
    EXPECT_EQ((*restored)->status, TaskStatus::limited);
    EXPECT_EQ(record_task_test(registry, progress, "/w/site", 41, Verification::passed).error().text, kTaskChanged);
    // The registry is empty here, so the id is matched against the saved record and the outcome is
    // written back to it.
    auto checked = record_task_test(registry, progress, "/w/site", 42, Verification::failed);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->restored);
    EXPECT_TRUE(checked->metadata_saved);
    EXPECT_EQ(json::parse(file_text())[0]["verification"], "failed");
    EXPECT_EQ(record_task_test(registry, progress, "/w/other", 42, Verification::failed).error().text, kTaskNotFound);
    EXPECT_FALSE(*task_snapshot_for(registry, progress, "/w/Site"));  // letter case counts
}

TEST_F(TaskRegistryTest, TheFileKeepsTwelveRecordsNewestFirst) {
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(save_task_metadata(progress, Metadata{.id = std::uint64_t(i), .project = root(i)}));
    // The same project as id 7 once normalised: the old record goes and 99 takes the front, so the
    // count stays at twelve.
    ASSERT_TRUE(save_task_metadata(progress, Metadata{.id = 99, .project = root(7) + "/"}));
    auto records = load_task_metadata(progress);
    ASSERT_TRUE(records);
    std::vector<std::uint64_t> ids;
    for (const auto& record : *records)
        ids.push_back(record.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{99, 11, 10, 9, 8, 6, 5, 4, 3, 2, 1, 0}));
    // Order follows the saves, not the ids. A thirteenth project pushes out the record at the
    // back, id 0, which leaves id 1 last.
    ASSERT_TRUE(save_task_metadata(progress, Metadata{.id = 100, .project = root(12)}));
    records = load_task_metadata(progress);
    EXPECT_EQ(records->size(), 12u);
    EXPECT_EQ(records->front().id, 100u);
    EXPECT_EQ(records->back().id, 1u);
    EXPECT_EQ(file_text().find(' '), std::string::npos);
}

// A file that something else left readable by everyone becomes private again at the next save.
TEST_F(TaskRegistryTest, TheFileIsWrittenPrivateWhateverModeItHad) {
    put_file("[]");
    // 0400 denies writing even to the owner, so for an ordinary user a save that opened the old
    // file for writing would fail.
    for (fs::perms left : {fs::perms(0644), fs::perms(0666), fs::perms(0400)}) {
        fs::permissions(progress, left);
        ASSERT_TRUE(save_task_metadata(progress, Metadata{.id = 1, .project = root(1)}));
        EXPECT_EQ(fs::status(progress).permissions(), fs::perms(0600)) << int(left);
    }
}

TEST_F(TaskRegistryTest, AFileThatCannotBeReadIsRefusedAndNeverOverwritten) {
    const std::string record = R"({"id":1,"project":"/a","mode":"read_only","steps":2,"pending":0,)"
                               R"("accepted":0,"rejected":0,"verification":"passed"})";
    // Trailing spaces are valid JSON whitespace, so only the size separates the two padded cases.
    // The size must not be below the text's own length, or the unsigned subtraction wraps round.
    auto padded = [&](std::size_t size) {
        std::string text = "[" + record + "]";
        return text + std::string(size - text.size(), ' ');
    };
    struct Case {
        std::string text;
        std::string error;  // empty: read
    };
    const Case cases[] = {
        {padded(65'536), ""},
        {padded(65'537), std::string(kTaskListTooLarge)},
        {"[" + record + "]", ""},  // base and status absent read as null
        {R"([{"id":1,"project":"/a","mode":"read_only","pending":0,"accepted":0,"rejected":0,"verification":"passed"}])",
         "missing field `steps`"},
        {"{}", "invalid type"},
        {R"([{"id":1,"id":2}])", "duplicate field `id`"},
        {"[" + record + "] x", "trailing characters"},
    };
    for (const auto& c : cases) {
        put_file(c.text);
        auto loaded = load_task_metadata(progress);
        // Saving must first read the records already there, so an unreadable file fails the save
        // with the same error instead of being replaced by this one record.
        auto saved = save_task_metadata(progress, Metadata{.id = 5, .project = "/b"});
        if (c.error.empty()) {
            ASSERT_TRUE(loaded) << c.text.substr(0, 80) << loaded.error().text;
            // The records were loaded before the save, so the first one is the case's own and not
            // id 5.
            EXPECT_EQ(loaded->at(0).steps, 2u);
            EXPECT_FALSE(loaded->at(0).base);
            EXPECT_FALSE(loaded->at(0).status);
            EXPECT_TRUE(saved);
            continue;
        }
        ASSERT_FALSE(loaded) << c.text.substr(0, 80);
        EXPECT_NE(loaded.error().text.find(c.error), std::string::npos) << loaded.error().text;
        EXPECT_EQ(saved.error().text, loaded.error().text);
        EXPECT_EQ(file_text(), c.text);
    }

    // A task whose record cannot be saved goes on, marked unsaved; the file stays as it was.
    put_file("{}");
    // hold asserts that both calls succeed, so the failed save shows only in metadata_saved.
    hold("/c", 7, one_draft());
    EXPECT_FALSE(registry.at("/c").metadata_saved);
    EXPECT_EQ(file_text(), "{}");
    // Project /d has no live task, so the file has to be read and its error comes through.
    EXPECT_EQ(task_snapshot_for(registry, progress, "/d").error().text.substr(0, 12), "invalid type");

    // A project path that is not UTF-8 is not written with a replacement character.
    fs::remove(progress);
    EXPECT_EQ(save_task_metadata(progress, Metadata{.project = "/x\xff"}).error().text,
              "path contains invalid UTF-8 characters");
    // The old file was removed above, so its absence shows that the refusal came before anything
    // was created.
    EXPECT_FALSE(fs::exists(progress));
}

TEST_F(TaskRegistryTest, ADataFolderThatIsAFileMarksTheTaskUnsaved) {
    // A plain file stands where the progress file's parent folder belongs, so the folder cannot be
    // made.
    std::ofstream(temp / "data") << "not a folder";
    hold("/c", 7);
    EXPECT_FALSE(registry.at("/c").metadata_saved);
    EXPECT_FALSE(clone_task_snapshot(registry.at("/c")).metadata_saved);
}

}  // namespace
}  // namespace orvane::desktop::tasks
