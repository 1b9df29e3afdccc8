#include "workspace/edits.hpp"

#include "platform/sha256.hpp"
#include "guard/secret_guard.hpp"
#include "platform/atomic_file.hpp"
#include "support/memory_drafts.hpp"
#include "support/test_project.hpp"
#include "support/unprivileged.hpp"
#include "workspace/project_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

class Edits : public ::testing::Test {
protected:
    // Writes `text` as `path` and answers its version.
    std::string put(const std::string& path, std::string_view text) {
        project_.write(path, text);
        return platform::sha256_hex(text);
    }
    Result<EditResult> replace(const std::string& path, std::string_view old_fragment, std::string_view new_fragment) {
        return replace_in_file(root_, path, platform::sha256_hex(project_.read(path)), old_fragment, new_fragment);
    }
    void TearDown() override { EXPECT_TRUE(project_.leftovers().empty()); }

    test::TestProject project_;
    ProjectRoot root_ = project_.open();
};

TEST_F(Edits, ReplacesExactlyOneOccurrenceInTheFilesLineEnding) {
    struct Row {
        const char* name;
        std::string before, old_fragment, new_fragment, after;
    };
    const Row rows[] = {
        {"crlf file, lf fragment", "a\r\nb\r\nc\r\n", "a\nb", "x\ny", "x\r\ny\r\nc\r\n"},
        {"crlf fragment, lf file", "a\nb\nc\n", "b\r\nc", "q\r\nr", "a\nq\nr\n"},
        {"mixed file stays lf", "a\r\nb\nc\n", "b\nc", "1\n2", "a\r\n1\n2\n"},
        {"no overlap", "aaa", "aa", "X", "Xa"},
        {"empty new deletes", "keep drop keep", " drop", "", "keep keep"},
        {"lone cr untouched", "a\rb\n", "a\rb", "c\rd", "c\rd\n"},
    };
    for (const auto& row : rows) {
        const std::string expected = put("f.txt", row.before);
        auto result = replace_in_file(root_, "f.txt", expected, row.old_fragment, row.new_fragment);
        ASSERT_TRUE(result) << row.name << ": " << result.error().text;
        EXPECT_EQ(project_.read("f.txt"), row.after) << row.name;
        EXPECT_EQ(result->hash, platform::sha256_hex(row.after)) << row.name;
        EXPECT_EQ(result->record.path, "f.txt");
        EXPECT_EQ(result->record.hash, result->hash);
        EXPECT_EQ(result->record.before, row.before) << row.name;
    }
}

TEST_F(Edits, RefusalsLeaveTheFileAsItWas) {
    const std::string text = "alpha\r\nbeta\nbeta\n";
    const std::string version = put("f.txt", text);
    struct Row {
        std::string old_fragment, new_fragment, expected, error;
    };
    const Row rows[] = {
        {"", "x", version, std::string(kBadFragmentSize)},
        {std::string(kMaxFileBytes + 1, 'a'), "x", version, std::string(kBadFragmentSize)},
        {"alpha", std::string(kMaxFileBytes + 1, 'a'), version, std::string(kBadFragmentSize)},
        {"alpha", "x", platform::sha256_hex("other"), std::string(kChangedSinceRead)},
        {"beta", "x", version, std::string(kNotExactlyOnce)},
        {"ALPHA", "x", version, std::string(kNotExactlyOnce)},
        // In a mixed file fragments are matched with LF: a CR LF break no longer matches.
        {"alpha\nbeta", "x", version, std::string(kNotExactlyOnce)},
        {"alpha", "token = AKIAIOSFODNN7EXAMPLE", version, std::string(guard::kSecretRefusal)},
        {"alpha", std::string(kMaxFileBytes, 'a'), version, std::string(kEditTooLarge)},
        {"alpha", std::string("a\0b", 3), version, std::string(kEditTooLarge)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(test::error_text(replace_in_file(root_, "f.txt", row.expected, row.old_fragment, row.new_fragment)),
                  row.error)
            << row.old_fragment.substr(0, 20);
        EXPECT_EQ(project_.read("f.txt"), text);
    }
    EXPECT_EQ(test::error_text(replace_in_file(root_, ".env", version, "a", "b")), kPathClosed);
}

TEST_F(Edits, ReplacingThroughALinkIsRefused) {
    put("real.txt", "text");
    fs::create_symlink("real.txt", project_ / "link.txt");
    EXPECT_EQ(test::error_text(replace("link.txt", "text", "new")), kNotRegularFile);
    EXPECT_TRUE(fs::is_symlink(project_ / "link.txt"));
}

TEST_F(Edits, RewrittenFilesKeepTheirPermissionBits) {
    for (auto mode : {fs::perms(0755), fs::perms(0600), fs::perms(0444), fs::perms(0640)}) {
        put("sub/run.sh", "echo one\n");
        fs::permissions(project_ / "sub/run.sh", mode);
        ASSERT_TRUE(replace("sub/run.sh", "one", "two"));
        EXPECT_EQ(fs::status(project_ / "sub/run.sh").permissions(), mode);
        EXPECT_EQ(project_.read("sub/run.sh"), "echo two\n");
    }
}

TEST_F(Edits, AWriteSeesAChangeThatCameAfterTheCallersCheck) {
    const std::string old_version = put("f.txt", "one");
    put("f.txt", "two");  // someone else wrote in between
    auto parent = open_parent_dir(root_, "f.txt");
    ASSERT_TRUE(parent);
    EXPECT_EQ(test::error_text(replace_file_if_unchanged(parent->dir, "f.txt", old_version, "three")),
              kChangedDuringWrite);
    EXPECT_EQ(project_.read("f.txt"), "two");
    EXPECT_EQ(replace_file_if_unchanged(parent->dir, "missing.txt", old_version, "x").error().os_code, ENOENT);
    EXPECT_FALSE(fs::exists(project_ / "missing.txt"));
}

TEST_F(Edits, AConcurrentWriterNeverGetsItsChangeOverwritten) {
    // In every round a writer replaces the whole file once, racing the round's read and
    // replace. Each replace either applies to the version it read or is refused; the file
    // always holds one whole version and no temporary file is left.
    put("f.txt", "counter 0\n");
    std::atomic<int> round{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int seen = 0; !done;) {
            if (round.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = round.load();
            // Whole versions only, as an editor saving through a rename would.
            (void)platform::write_file_atomic(project_ / "f.txt", "counter " + std::to_string(seen) + "\n",
                                              fs::perms(0644));
        }
    });
    std::map<std::string, int> outcomes;
    for (int i = 0; i < 200; ++i) {
        ++round;
        auto read = read_project_file(root_, "f.txt");
        if (!read) {
            ++outcomes["unreadable"];
            continue;
        }
        auto result = replace_in_file(root_, "f.txt", read->hash, "counter", "edited");
        ++outcomes[result ? "ok" : result.error().text];
    }
    done = true;
    writer.join();
    EXPECT_GT(outcomes["ok"], 0);
    for (const auto& [outcome, count] : outcomes)
        EXPECT_TRUE(outcome == "ok" || outcome == kChangedSinceRead || outcome == kChangedDuringWrite ||
                    outcome == kNotExactlyOnce)
            << outcome;
    const auto last = project_.read("f.txt");
    EXPECT_TRUE(last.starts_with("counter ") || last.starts_with("edited ")) << last;
}

TEST_F(Edits, CreateNeverReplacesAnExistingEntry) {
    auto created = create_project_file(root_, "src\\new.txt", "hello");
    EXPECT_FALSE(created);  // the folder does not exist, and is not made
    EXPECT_EQ(created.error().os_code, ENOENT);
    EXPECT_FALSE(fs::exists(project_ / "src"));

    fs::create_directories(project_ / "src");
    created = create_project_file(root_, "src\\new.txt", "hello");
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(created->path, "src\\new.txt");
    EXPECT_EQ(created->hash, platform::sha256_hex("hello"));
    EXPECT_FALSE(created->before);
    EXPECT_EQ(project_.read("src/new.txt"), "hello");

    EXPECT_EQ(create_project_file(root_, "src/new.txt", "again").error().os_code, EEXIST);
    EXPECT_EQ(project_.read("src/new.txt"), "hello");
    EXPECT_EQ(create_project_file(root_, "src", "x").error().os_code, EEXIST);
    EXPECT_EQ(create_project_file(root_, "empty.txt", "")->hash, platform::sha256_hex(""));

    EXPECT_EQ(test::error_text(create_project_file(root_, "big.txt", std::string(kMaxFileBytes + 1, 'a'))),
              kNewFileTooLarge);
    EXPECT_EQ(test::error_text(create_project_file(root_, "nul.txt", std::string("a\0", 2))), kNewFileTooLarge);
    EXPECT_EQ(test::error_text(create_project_file(root_, "s.txt", "AKIAIOSFODNN7EXAMPLE")), guard::kSecretRefusal);
    EXPECT_EQ(test::error_text(create_project_file(root_, "a/../x.txt", "x")), kPathClosed);
    for (auto name : {"big.txt", "nul.txt", "s.txt", "x.txt"})
        EXPECT_FALSE(fs::exists(project_ / name)) << name;
}

// The system would take a path only up to a zero byte, and so reach another entry than the
// one given. Reads (from disk or from drafts), creates and replaces all refuse such paths, as
// they refuse a path that climbs out, and nothing changes.
TEST_F(Edits, PathsCutShortAtAZeroByteAreClosed) {
    using namespace std::literals;
    const std::string hash = put("README.md", "readme");
    fs::create_directories(project_ / "src");
    auto drafted = root_.with_drafts(std::make_shared<test::MemoryDrafts>());
    ASSERT_TRUE(drafted);
    for (auto path : {"README.md\0.txt"sv, "README.md\0"sv, "\0"sv, "src/\0/README.md"sv, "src/../README.md/"sv}) {
        EXPECT_EQ(test::error_text(read_project_file(root_, path)), kPathClosed) << path;
        EXPECT_EQ(test::error_text(read_draft_aware_file(*drafted, path)), kPathClosed) << path;
        EXPECT_EQ(test::error_text(create_project_file(root_, path, "x")), kPathClosed) << path;
        EXPECT_EQ(test::error_text(create_project_file(*drafted, path, "x")), kPathClosed) << path;
        EXPECT_EQ(test::error_text(replace_in_file(root_, path, hash, "readme", "changed")), kPathClosed) << path;
        EXPECT_EQ(test::error_text(stage_replace(*drafted, path, hash, "readme", "changed")), kPathClosed) << path;
    }
    EXPECT_EQ(project_.read("README.md"), "readme");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(project_.dir()))
        entries.push_back(entry.path().filename());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"README.md", "src"}));
    EXPECT_TRUE(fs::is_empty(project_ / "src"));
}

// The names are read as the filter reads them, so a trailing separator is ignored: "a/"
// names the file a. Creating, reading and replacing through such a path reach that file, on
// disk and in drafts alike, with either way of resolving names.
TEST_F(Edits, ATrailingSeparatorNamesTheFile) {
    struct Row {
        std::string_view path;
        fs::path file;  // the entry the path names
    };
    const Row rows[] = {
        {"a/", "a"},
        {"dir/sub/file.txt/", "dir/sub/file.txt"},
        {"dir\\sub\\file.txt\\", "dir/sub/file.txt"},
        {"dir//sub/./file.txt//.", "dir/sub/file.txt"},
    };
    fs::create_directories(project_ / "dir" / "sub");
    for (bool walk : {false, true}) {
        const ProjectRoot root = project_.open(walk);
        for (const auto& row : rows) {
            const std::string where = std::string(row.path) + (walk ? " (walk)" : "");
            fs::remove(project_ / row.file);

            auto created = create_project_file(root, row.path, "one\n");
            ASSERT_EQ(test::error_text(created), "ok") << where;
            EXPECT_EQ(created->path, row.path) << where;
            EXPECT_EQ(project_.read(row.file), "one\n") << where;
            EXPECT_EQ(test::error_text(create_project_file(root, row.path, "again")), "File exists (os error 17)")
                << where;

            auto read = read_project_file(root, row.path);
            ASSERT_EQ(test::error_text(read), "ok") << where;
            EXPECT_EQ(read->text, "one\n") << where;

            auto replaced = replace_in_file(root, row.path, read->hash, "one", "two");
            ASSERT_EQ(test::error_text(replaced), "ok") << where;
            EXPECT_EQ(replaced->record.path, row.path) << where;
            EXPECT_EQ(project_.read(row.file), "two\n") << where;

            // A change becomes the path's draft; a create of a free name too.
            auto store = std::make_shared<test::MemoryDrafts>();
            auto drafted = root.with_drafts(store);
            ASSERT_TRUE(drafted);
            auto staged = stage_replace(*drafted, row.path, platform::sha256_hex("two\n"), "two", "three");
            ASSERT_EQ(test::error_text(staged), "ok") << where;
            EXPECT_EQ(read_draft_aware_file(*drafted, row.path)->text, "three\n") << where;
            EXPECT_EQ(read_draft_aware_file(*drafted, row.file.string())->text, "three\n") << where;
            EXPECT_EQ(test::error_text(create_project_file(*drafted, row.path, "x")), kDraftExists) << where;
            fs::remove(project_ / row.file);
            auto fresh = root.with_drafts(std::make_shared<test::MemoryDrafts>());
            ASSERT_TRUE(fresh);
            ASSERT_EQ(test::error_text(create_project_file(*fresh, row.path, "new\n")), "ok") << where;
            EXPECT_EQ(read_draft_aware_file(*fresh, row.path)->text, "new\n") << where;
            EXPECT_FALSE(fs::exists(project_ / row.file)) << where;
        }
    }
    // A folder named so stays a folder: no file is read from it or made in its place.
    EXPECT_EQ(test::error_text(read_project_file(root_, "dir/sub/")), kNotRegularFile);
    EXPECT_EQ(create_project_file(root_, "dir/sub/", "x").error().os_code, EEXIST);
    EXPECT_TRUE(fs::is_directory(project_ / "dir" / "sub"));
}

TEST_F(Edits, AFolderTheUserCannotWriteRefusesEdits) {
    const char* shared = std::getenv("ORVANE_WS_PROJECT");
    if (!shared) {
        put("locked/f.txt", "text");
        fs::permissions(project_ / "locked" / "f.txt", fs::perms(0666));
        if (test::running_as_root()) {
            EXPECT_TRUE(test::rerun_unprivileged({{"ORVANE_WS_PROJECT", project_.dir().string()}}));
            return;
        }
        fs::permissions(project_ / "locked", fs::perms(0555));
    }
    auto root = open_project(shared ? shared : project_.dir().string());
    ASSERT_TRUE(root);
    auto replaced = replace_in_file(*root, "locked/f.txt", platform::sha256_hex("text"), "text", "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().os_code, EACCES);
    EXPECT_EQ(create_project_file(*root, "locked/g.txt", "x").error().os_code, EACCES);
    if (!shared)
        fs::permissions(project_ / "locked", fs::perms(0755));
}

TEST_F(Edits, WithADraftStoreCreatesBecomeDrafts) {
    put("exists.txt", "x");
    auto store = std::make_shared<test::MemoryDrafts>();
    auto drafted = root_.with_drafts(store);
    ASSERT_TRUE(drafted);
    fs::create_directories(project_ / "dir");
    auto created = create_project_file(*drafted, "dir/new.txt", "draft text");
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(created->hash, platform::sha256_hex("draft text"));
    EXPECT_FALSE(fs::exists(project_ / "dir/new.txt"));
    EXPECT_EQ(store->drafts().at("dir/new.txt").text, "draft text");
    EXPECT_FALSE(store->drafts().at("dir/new.txt").original);
    EXPECT_EQ(test::error_text(create_project_file(*drafted, "dir\\new.txt", "again")), kDraftExists);
    EXPECT_EQ(test::error_text(create_project_file(*drafted, "exists.txt", "x")), kFileExists);
    EXPECT_EQ(test::error_text(create_project_file(*drafted, "big.txt", std::string(kMaxFileBytes + 1, 'a'))),
              kDraftTooLarge);
    EXPECT_EQ(read_draft_aware_file(*drafted, "dir\\new.txt")->text, "draft text");
    EXPECT_EQ(read_draft_aware_file(*drafted, "exists.txt")->text, "x");
    EXPECT_FALSE(root_.drafts);  // the project it came from is untouched
}

TEST_F(Edits, StageReplaceWithoutAStoreWritesTheFileAndChecksTheTextAsTheDesktopDoes) {
    const std::string version = put("f.txt", "a\r\nb\r\n");
    auto done = stage_replace(root_, "f.txt", version, "a\nb", "x\ny");
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_EQ(project_.read("f.txt"), "x\r\ny\r\n");
    EXPECT_EQ(done->hash, platform::sha256_hex("x\r\ny\r\n"));
    EXPECT_EQ(done->record.hash, done->hash);
    EXPECT_EQ(done->record.before, "a\r\nb\r\n");

    // The limit counts the whole new text: one byte over it is refused, the limit itself passes.
    const std::string small = put("g.txt", "ab");
    const std::string fill(kMaxFileBytes - 1, 'x');
    EXPECT_EQ(test::error_text(stage_replace(root_, "g.txt", small, "a", fill + "x")), kDraftTooLarge);
    EXPECT_EQ(test::error_text(stage_replace(root_, "g.txt", small, "a", "key AKIAIOSFODNN7EXAMPLE\n")),
              guard::kSecretRefusal);
    EXPECT_EQ(project_.read("g.txt"), "ab");
    EXPECT_TRUE(stage_replace(root_, "g.txt", small, "a", fill));
    EXPECT_EQ(project_.read("g.txt").size(), kMaxFileBytes);
}

TEST_F(Edits, StageReplaceWithAStoreMakesDraftsAndNeverTouchesTheProject) {
    put("src/a.txt", "one two\n");
    auto store = std::make_shared<test::MemoryDrafts>();
    auto drafted = root_.with_drafts(store);
    ASSERT_TRUE(drafted);
    auto version = [&](const std::string& path) { return read_draft_aware_file(*drafted, path)->hash; };
    struct Step {
        const char* name;
        std::string path, expected, old_fragment, new_fragment;
        std::string outcome;  // "ok" or the error text
        std::string draft;    // the draft of src/a.txt afterwards
    };
    const std::string disk = platform::sha256_hex("one two\n");
    const Step steps[] = {
        {"first replace", "src/a.txt", disk, "one", "1", "ok", "1 two\n"},
        {"the disk version is stale now", "src/a.txt", disk, "two", "2", std::string(kChangedSinceRead), "1 two\n"},
        {"another spelling of the path", "src\\a.txt", platform::sha256_hex("1 two\n"), "two", "2", "ok", "1 2\n"},
        {"not found once", "src//a.txt", platform::sha256_hex("1 2\n"), "zzz", "x", std::string(kNotExactlyOnce),
         "1 2\n"},
        {"a secret is refused", "src/a.txt", platform::sha256_hex("1 2\n"), "1", "AKIAIOSFODNN7EXAMPLE",
         std::string(guard::kSecretRefusal), "1 2\n"},
        {"no file and no draft", "src/missing.txt", disk, "one", "1", "No such file or directory (os error 2)",
         "1 2\n"},
        {"closed path", ".env", disk, "a", "b", std::string(kPathClosed), "1 2\n"},
    };
    for (const auto& step : steps) {
        auto done = stage_replace(*drafted, step.path, step.expected, step.old_fragment, step.new_fragment);
        EXPECT_EQ(test::error_text(done), step.outcome) << step.name;
        if (done) {
            EXPECT_EQ(done->hash, version(step.path)) << step.name;
        }
        const auto drafts = store->drafts();
        ASSERT_EQ(drafts.size(), 1u) << step.name;
        EXPECT_EQ(drafts.begin()->first, "src/a.txt") << step.name;  // the first spelling stays
        EXPECT_EQ(drafts.begin()->second.text, step.draft) << step.name;
        ASSERT_TRUE(drafts.begin()->second.original) << step.name;
        EXPECT_EQ(drafts.begin()->second.original->text, "one two\n") << step.name;
    }
    EXPECT_EQ(project_.read("src/a.txt"), "one two\n");

    auto taken = store->take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), 1u);
    EXPECT_TRUE(store->take()->empty());

    store->set_broken();
    EXPECT_EQ(test::error_text(stage_replace(*drafted, "src/a.txt", disk, "one", "1")), kDraftsBusy);
    EXPECT_EQ(test::error_text(read_draft_aware_file(*drafted, "src/a.txt")), kDraftsBusy);
    EXPECT_EQ(test::error_text(create_project_file(*drafted, "new.txt", "x")), kDraftsBusy);
}

TEST(ProjectPathLess, OrdersNameByNameAndAgreesWithSamePath) {
    const ProjectPathLess less;
    struct Row {
        const char* a;
        const char* b;
        bool a_first;
        bool same;
    };
    const Row rows[] = {
        {"src/a.txt", "src\\a.txt", false, true},
        {"src//a.txt", "./src/a.txt/", false, true},
        {"a/b", "a.b", true, false},  // by names: "a" < "a.b", though '/' > '.' byte by byte
        {"a", "a/b", true, false},
        {"B", "a", true, false},              // bytes: upper case first
        {"x/\xc3\xa9", "x/z", false, false},  // bytes above 0x7f come after ASCII
    };
    for (const auto& row : rows) {
        EXPECT_EQ(less(row.a, row.b), row.a_first) << row.a << " " << row.b;
        EXPECT_EQ(!less(row.a, row.b) && !less(row.b, row.a), row.same) << row.a << " " << row.b;
        EXPECT_EQ(same_project_path(row.a, row.b), row.same) << row.a << " " << row.b;
    }
}

}  // namespace
}  // namespace orvane::workspace
