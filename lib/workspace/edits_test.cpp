#include "workspace/edits.hpp"

#include "api/secret_guard.hpp"
#include "core/sha256.hpp"
#include "platform/atomic_file.hpp"
#include "support/unprivileged.hpp"
#include "workspace/project_path.hpp"
#include "workspace/test_project.hpp"

#include <gtest/gtest.h>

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
        return core::sha256_hex(text);
    }
    Result<ReplaceResult> replace(const std::string& path, std::string_view old_fragment,
                                  std::string_view new_fragment) {
        return replace_in_file(root_, path, core::sha256_hex(project_.read(path)), old_fragment,
                               new_fragment);
    }
    void TearDown() override { EXPECT_TRUE(project_.leftovers().empty()); }

    TestProject project_;
    ProjectRoot root_ = project_.open();
};

TEST_F(Edits, ReplacesExactlyOneOccurrenceInTheFilesLineEnding) {
    struct Row { const char* name; std::string before, old_fragment, new_fragment, after; };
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
        EXPECT_EQ(result->hash, core::sha256_hex(row.after)) << row.name;
        EXPECT_EQ(result->undo.path, "f.txt");
        EXPECT_EQ(result->undo.hash, result->hash);
        EXPECT_EQ(result->undo.previous, row.before) << row.name;
    }
}

TEST_F(Edits, RefusalsLeaveTheFileAsItWas) {
    const std::string text = "alpha\r\nbeta\nbeta\n";
    const std::string version = put("f.txt", text);
    struct Row { std::string old_fragment, new_fragment, expected, error; };
    const Row rows[] = {
        {"", "x", version, std::string(kBadFragmentSize)},
        {std::string(kMaxFileBytes + 1, 'a'), "x", version, std::string(kBadFragmentSize)},
        {"alpha", std::string(kMaxFileBytes + 1, 'a'), version, std::string(kBadFragmentSize)},
        {"alpha", "x", core::sha256_hex("other"), std::string(kChangedSinceRead)},
        {"beta", "x", version, std::string(kNotExactlyOnce)},
        {"ALPHA", "x", version, std::string(kNotExactlyOnce)},
        // In a mixed file fragments are matched with LF: a CR LF break no longer matches.
        {"alpha\nbeta", "x", version, std::string(kNotExactlyOnce)},
        {"alpha", "token = AKIAIOSFODNN7EXAMPLE", version, std::string(api::kSecretRefusal)},
        {"alpha", std::string(kMaxFileBytes, 'a'), version, std::string(kEditTooLarge)},
        {"alpha", std::string("a\0b", 3), version, std::string(kEditTooLarge)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error_text(replace_in_file(root_, "f.txt", row.expected, row.old_fragment,
                                             row.new_fragment)),
                  row.error)
            << row.old_fragment.substr(0, 20);
        EXPECT_EQ(project_.read("f.txt"), text);
    }
    EXPECT_EQ(error_text(replace_in_file(root_, ".env", version, "a", "b")), kPathClosed);
}

TEST_F(Edits, ReplacingThroughALinkIsRefused) {
    put("real.txt", "text");
    fs::create_symlink("real.txt", project_ / "link.txt");
    EXPECT_EQ(error_text(replace("link.txt", "text", "new")), kNotRegularFile);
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
    EXPECT_EQ(error_text(write_file_atomic(parent->dir, "f.txt", old_version, "three")),
              kChangedDuringWrite);
    EXPECT_EQ(project_.read("f.txt"), "two");
    EXPECT_EQ(write_file_atomic(parent->dir, "missing.txt", old_version, "x").error().os_code, ENOENT);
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
    EXPECT_EQ(created->hash, core::sha256_hex("hello"));
    EXPECT_FALSE(created->previous);
    EXPECT_EQ(project_.read("src/new.txt"), "hello");

    EXPECT_EQ(create_project_file(root_, "src/new.txt", "again").error().os_code, EEXIST);
    EXPECT_EQ(project_.read("src/new.txt"), "hello");
    EXPECT_EQ(create_project_file(root_, "src", "x").error().os_code, EEXIST);
    EXPECT_EQ(create_project_file(root_, "empty.txt", "")->hash, core::sha256_hex(""));

    EXPECT_EQ(error_text(create_project_file(root_, "big.txt", std::string(kMaxFileBytes + 1, 'a'))),
              kNewFileTooLarge);
    EXPECT_EQ(error_text(create_project_file(root_, "nul.txt", std::string("a\0", 2))), kNewFileTooLarge);
    EXPECT_EQ(error_text(create_project_file(root_, "s.txt", "AKIAIOSFODNN7EXAMPLE")), api::kSecretRefusal);
    EXPECT_EQ(error_text(create_project_file(root_, "a/../x.txt", "x")), kPathClosed);
    for (auto name : {"big.txt", "nul.txt", "s.txt", "x.txt"})
        EXPECT_FALSE(fs::exists(project_ / name)) << name;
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
    auto replaced = replace_in_file(*root, "locked/f.txt", core::sha256_hex("text"), "text", "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().os_code, EACCES);
    EXPECT_EQ(create_project_file(*root, "locked/g.txt", "x").error().os_code, EACCES);
    if (!shared)
        fs::permissions(project_ / "locked", fs::perms(0755));
}

// A draft store as the desktop would attach one: drafts by path, compared name by name.
class MemoryDrafts : public DraftStore {
public:
    Result<std::vector<std::string>> draft_paths(std::size_t limit) override {
        std::vector<std::string> paths;
        for (const auto& [path, text] : drafts_)
            if (paths.size() < limit)
                paths.push_back(path);
        return paths;
    }
    Result<std::optional<std::string>> draft_text(std::string_view path) override {
        for (const auto& [key, text] : drafts_)
            if (same_project_path(key, path))
                return text;
        return std::nullopt;
    }
    Result<void> add_new_file(std::string_view path, std::string_view text,
                              const std::function<Result<void>()>& name_is_free) override {
        if (draft_text(path).value())
            return fail(std::string(kDraftExists));
        if (auto free = name_is_free(); !free)
            return free;
        drafts_.emplace(std::string(path), std::string(text));
        return {};
    }

    std::map<std::string, std::string> drafts_;
};

TEST_F(Edits, WithADraftStoreCreatesBecomeDrafts) {
    put("exists.txt", "x");
    auto store = std::make_shared<MemoryDrafts>();
    auto drafted = root_.with_drafts(store);
    ASSERT_TRUE(drafted);
    fs::create_directories(project_ / "dir");
    auto created = create_project_file(*drafted, "dir/new.txt", "draft text");
    ASSERT_TRUE(created) << created.error().text;
    EXPECT_EQ(created->hash, core::sha256_hex("draft text"));
    EXPECT_FALSE(fs::exists(project_ / "dir/new.txt"));
    EXPECT_EQ(store->drafts_.at("dir/new.txt"), "draft text");
    EXPECT_EQ(error_text(create_project_file(*drafted, "dir\\new.txt", "again")), kDraftExists);
    EXPECT_EQ(error_text(create_project_file(*drafted, "exists.txt", "x")), kFileExists);
    EXPECT_EQ(error_text(create_project_file(*drafted, "big.txt", std::string(kMaxFileBytes + 1, 'a'))),
              kDraftTooLarge);
    EXPECT_EQ(read_draft_aware_file(*drafted, "dir\\new.txt")->text, "draft text");
    EXPECT_EQ(read_draft_aware_file(*drafted, "exists.txt")->text, "x");
    EXPECT_FALSE(root_.drafts);  // the project it came from is untouched
}

}  // namespace
}  // namespace orvane::workspace
