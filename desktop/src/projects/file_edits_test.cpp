#include "desktop/src/projects/file_edits.hpp"

#include "platform/sha256.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace orvane::desktop::projects {
namespace {

namespace fs = std::filesystem;
using workspace::UndoRecord;

class FileEdits : public ::testing::Test {
protected:
    void put(const char* name, std::string_view text) {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << text;
    }
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::string error_of(const auto& result) { return result ? "ok" : result.error().text; }

    test::TempFolder temp_{"orvane-file-edits-"};
    fs::path dir_ = [this] {
        fs::create_directories(temp_ / "p" / "src");
        return temp_ / "p";
    }();
    workspace::ProjectRoot project_ = *workspace::open_project(dir_.string());
};

TEST_F(FileEdits, RevertPutsTheTextBackOnlyOverWhatTheChangeWrote) {
    put("a.txt", "new");
    const UndoRecord edit{"a.txt", platform::sha256_hex("new"), "old"};
    put("a.txt", "changed outside");
    EXPECT_EQ(error_of(revert_edit(project_, edit)), workspace::kChangedDuringWrite);
    EXPECT_EQ(read("a.txt"), "changed outside");
    put("a.txt", "new");  // put back: the same record now succeeds
    EXPECT_TRUE(revert_edit(project_, edit));
    EXPECT_EQ(read("a.txt"), "old");
}

TEST_F(FileEdits, RevertRemovesACreatedFileOnlyWhileItIsUnchanged) {
    auto created = create_checked_file(project_, "src\\n.txt", "made");
    ASSERT_TRUE(created) << created.error().text;
    put("src/n.txt", "edited by hand");
    EXPECT_EQ(error_of(revert_edit(project_, *created)), kCreatedFileChanged);
    put("src/n.txt", "made");
    EXPECT_TRUE(revert_edit(project_, *created));
    EXPECT_FALSE(fs::exists(dir_ / "src" / "n.txt"));
    EXPECT_EQ(revert_edit(project_, *created).error().os_code, ENOENT);
}

TEST_F(FileEdits, CheckedCreatesRefuseWhatTheDesktopNeverWrites) {
    struct Row {
        std::string text;
        std::string_view error;
    };
    const Row rows[] = {
        {std::string(workspace::kMaxFileBytes + 1, 'a'), workspace::kDraftTooLarge},
        {std::string("a\0b", 3), workspace::kDraftTooLarge},
        {"key AKIAIOSFODNN7EXAMPLE", "В тексте обнаружен возможный секрет. Уберите его перед отправкой"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error_of(create_checked_file(project_, "x.txt", row.text)), row.error);
        EXPECT_FALSE(fs::exists(dir_ / "x.txt"));
    }
    EXPECT_TRUE(create_checked_file(project_, "x.txt", std::string(workspace::kMaxFileBytes, 'a')));
}

TEST_F(FileEdits, AnAcceptedDraftIsWrittenOnlyOverItsOriginal) {
    put("a.txt", "one");
    auto accepted = write_accepted_text(project_, "a.txt", platform::sha256_hex("one"), "two");
    ASSERT_TRUE(accepted) << accepted.error().text;
    EXPECT_EQ(read("a.txt"), "two");
    EXPECT_EQ(accepted->hash, platform::sha256_hex("two"));
    EXPECT_EQ(accepted->record.hash, accepted->hash);
    EXPECT_EQ(accepted->record.before, "one");
    EXPECT_TRUE(revert_edit(project_, accepted->record));  // undone like an edit
    EXPECT_EQ(read("a.txt"), "one");

    EXPECT_EQ(error_of(write_accepted_text(project_, "a.txt", platform::sha256_hex("zero"), "two")),
              kChangedSinceDraft);
    EXPECT_EQ(read("a.txt"), "one");

    auto created = write_accepted_text(project_, "src/new.txt", std::nullopt, "fresh");
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->record.before);
    EXPECT_EQ(read("src/new.txt"), "fresh");
    // A file of that name appeared since the draft: it stays.
    EXPECT_EQ(write_accepted_text(project_, "src/new.txt", std::nullopt, "other").error().os_code, EEXIST);
    EXPECT_EQ(read("src/new.txt"), "fresh");
}

// A trailing separator is ignored as the path filter ignores it: a checked create, an
// accepted draft (new or over its original) and their undoing all reach the file it names.
TEST_F(FileEdits, ATrailingSeparatorNamesTheFile) {
    struct Row {
        std::string_view path;
        const char* file;  // the entry the path names
    };
    const Row rows[] = {
        {"a/", "a"},
        {"src/sub/file.txt/", "src/sub/file.txt"},
        {"src\\sub\\file.txt\\", "src/sub/file.txt"},
    };
    fs::create_directories(dir_ / "src" / "sub");
    for (const auto& row : rows) {
        auto created = create_checked_file(project_, row.path, "made");
        ASSERT_EQ(error_of(created), "ok") << row.path;
        EXPECT_EQ(read(row.file), "made") << row.path;
        auto accepted = write_accepted_text(project_, row.path, platform::sha256_hex("made"), "accepted");
        ASSERT_EQ(error_of(accepted), "ok") << row.path;
        EXPECT_EQ(read(row.file), "accepted") << row.path;
        EXPECT_EQ(error_of(revert_edit(project_, accepted->record)), "ok") << row.path;
        EXPECT_EQ(read(row.file), "made") << row.path;
        EXPECT_EQ(error_of(revert_edit(project_, *created)), "ok") << row.path;
        EXPECT_FALSE(fs::exists(dir_ / row.file)) << row.path;

        auto drafted_new = write_accepted_text(project_, row.path, std::nullopt, "new");
        ASSERT_EQ(error_of(drafted_new), "ok") << row.path;
        EXPECT_EQ(read(row.file), "new") << row.path;
        EXPECT_EQ(error_of(revert_edit(project_, drafted_new->record)), "ok") << row.path;
        EXPECT_FALSE(fs::exists(dir_ / row.file)) << row.path;
    }
}

}  // namespace
}  // namespace orvane::desktop::projects
