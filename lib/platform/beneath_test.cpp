#include "platform/beneath.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include <sys/stat.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// Each test runs twice: with openat2 and with the name-by-name walk.
class Beneath : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("orvane-beneath-" + std::to_string(random()));
        fs::create_directories(root_ / "project" / "a" / "b");
        project_ = root_ / "project";
        write(project_ / "a" / "b" / "file.txt", "inside");
        write(root_ / "secret.txt", "outside");
        fs::create_directory_symlink("a/b", project_ / "to_b");                 // inside, relative
        fs::create_directory_symlink("../../..", project_ / "a" / "b" / "up");  // leaves
        fs::create_directory_symlink(root_, project_ / "absolute");             // absolute
        fs::create_symlink("b/file.txt", project_ / "a" / "link.txt");          // inside, to a file
        fs::create_symlink("loop2", project_ / "loop1");
        fs::create_symlink("loop1", project_ / "loop2");
        ASSERT_EQ(::mkfifo((project_ / "fifo").c_str(), 0600), 0);
        auto folder = Folder::open(project_.string());
        ASSERT_TRUE(folder) << folder.error().text;
        folder_ = GetParam() ? std::move(*folder).resolving_by_walk() : std::move(*folder);
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    std::string read(std::string_view path) {
        auto file = folder_.open_file(path);
        if (!file)
            return "error: " + file.error().text;
        std::string buffer(64, '\0');
        auto n = file->read(buffer);
        return n ? buffer.substr(0, *n) : "error: " + n.error().text;
    }

    fs::path root_, project_;
    Folder folder_;
};

TEST_P(Beneath, FollowsLinksOnlyWhileTheyStayInside) {
    EXPECT_EQ(folder_.resolves_by_walk(), GetParam());
    EXPECT_EQ(read("a/b/file.txt"), "inside");
    EXPECT_EQ(read("to_b/file.txt"), "inside");
    EXPECT_EQ(read("a/../a/b/file.txt"), "inside");
    EXPECT_EQ(read("to_b/../b/file.txt"), "inside");  // ".." after a link is taken from its target
    for (auto path :
         {"a/b/up/secret.txt", "absolute/secret.txt", "../secret.txt", "a/../../secret.txt", "/etc/hostname"}) {
        auto file = folder_.open_file(path);
        ASSERT_FALSE(file) << path;
        EXPECT_EQ(file.error().os_code, EXDEV) << path;
    }
    auto loop = folder_.open_file("loop1/x");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().os_code, ELOOP);
    auto missing = folder_.open_file("a/none.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST_P(Beneath, NeverOpensALinkOrBlocksOnAFifoAtTheFinalName) {
    auto link = folder_.open_file("a/link.txt");
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error().os_code, ELOOP);
    auto fifo = folder_.open_file("fifo");  // no writer: a blocking open would hang here
    ASSERT_TRUE(fifo) << fifo.error().text;
    EXPECT_EQ(fifo->info()->kind, EntryKind::other);
}

TEST_P(Beneath, TellsKindsWithAndWithoutFollowingTheFinalLink) {
    EXPECT_EQ(folder_.info("a/link.txt", Follow::no)->kind, EntryKind::link);
    EXPECT_EQ(folder_.info("a/link.txt", Follow::yes)->kind, EntryKind::file);
    EXPECT_EQ(folder_.info("to_b", Follow::yes)->kind, EntryKind::directory);
    EXPECT_EQ(folder_.info("a/b/file.txt", Follow::no)->size, 6u);
    EXPECT_EQ(folder_.info("", Follow::no)->kind, EntryKind::directory);
    EXPECT_EQ(folder_.info("a/b/up", Follow::yes).error().os_code, EXDEV);

    auto sub = folder_.open_folder("to_b");
    ASSERT_TRUE(sub) << sub.error().text;
    EXPECT_EQ(sub->resolves_by_walk(), GetParam());
    EXPECT_EQ(sub->info("file.txt", Follow::no)->kind, EntryKind::file);
    // Below the sub-folder, the way back up is closed too.
    EXPECT_EQ(sub->open_file("../../../secret.txt").error().os_code, EXDEV);
    EXPECT_FALSE(folder_.open_child_folder("to_b"));
    EXPECT_TRUE(folder_.open_child_folder("a"));
    EXPECT_FALSE(folder_.open_child_folder("a/b"));
}

// A plain name, its link not followed, is looked at directly; the same name reached through
// "a/.." takes the beneath open. Both must tell the same entry, or the same error.
TEST_P(Beneath, TellsANameOfTheFolderAsThroughAPath) {
    fs::create_directory(project_ / "folder");
    write(project_ / "plain.txt", "twelve bytes");
    fs::create_symlink("none", project_ / "dangling");
    fs::create_symlink("/etc/hostname", project_ / "out.txt");
    const std::string names[] = {"plain.txt", "folder",   "fifo",    "to_b",    "absolute",
                                 "loop1",     "dangling", "out.txt", "missing", std::string(300, 'n')};
    for (const std::string& name : names) {
        auto direct = folder_.info(name, Follow::no);
        auto walked = folder_.info("a/../" + name, Follow::no);
        ASSERT_EQ(direct.has_value(), walked.has_value()) << name;
        if (!direct) {
            EXPECT_EQ(direct.error().os_code, walked.error().os_code) << name;
            EXPECT_EQ(direct.error().text, walked.error().text) << name;
            continue;
        }
        EXPECT_EQ(direct->kind, walked->kind) << name;
        EXPECT_EQ(direct->size, walked->size) << name;
        EXPECT_EQ(direct->permissions, walked->permissions) << name;
        EXPECT_EQ(direct->modified_seconds, walked->modified_seconds) << name;
        EXPECT_EQ(direct->modified_nanoseconds, walked->modified_nanoseconds) << name;
    }
    EXPECT_EQ(folder_.info("plain.txt", Follow::no)->size, 12u);
    EXPECT_EQ(folder_.info("out.txt", Follow::no)->kind, EntryKind::link);
    EXPECT_EQ(folder_.info("missing", Follow::no).error().os_code, ENOENT);
}

TEST_P(Beneath, ListsEntriesWithTheirKinds) {
    std::set<std::pair<std::string, EntryKind>> seen;
    for (int round = 0; round < 2; ++round) {  // a second listing of the same handle sees all
        seen.clear();
        auto ok =
            folder_.read_entries([&](std::string_view name, EntryKind kind) { seen.emplace(std::string(name), kind); });
        ASSERT_TRUE(ok) << ok.error().text;
    }
    const std::set<std::pair<std::string, EntryKind>> expected = {
        {"a", EntryKind::directory}, {"to_b", EntryKind::link},  {"absolute", EntryKind::link},
        {"loop1", EntryKind::link},  {"loop2", EntryKind::link}, {"fifo", EntryKind::other}};
    EXPECT_EQ(seen, expected);
}

TEST_P(Beneath, MovesAnEntryOnlyWhereNothingIs) {
    fs::create_directories(project_ / "tmp" / "node_modules" / "x");
    auto tmp = folder_.open_child_folder("tmp");
    ASSERT_TRUE(tmp);
    fs::create_directory(project_ / "empty");
    for (const char* taken : {"empty", "fifo", "loop1", "to_b"})
        EXPECT_EQ(tmp->move_new("node_modules", folder_, taken).error().os_code, EEXIST) << taken;
    EXPECT_EQ(tmp->move_new("node_modules", folder_, "../x").error().os_code, EINVAL);
    ASSERT_TRUE(tmp->move_new("node_modules", folder_, "node_modules"));
    EXPECT_TRUE(fs::is_directory(project_ / "node_modules" / "x"));
    EXPECT_FALSE(fs::exists(project_ / "tmp" / "node_modules"));
}

// The system would take each of these only up to the zero byte, and so reach another entry.
TEST_P(Beneath, APathHoldingAZeroByteIsAnInvalidArgument) {
    using namespace std::literals;
    for (auto path : {"a/b/file.txt\0.md"sv, "a\0/b/file.txt"sv, "\0"sv, "a/b\0"sv}) {
        EXPECT_EQ(read(path), "error: Invalid argument (os error 22)") << path;
        EXPECT_EQ(folder_.info(path, Follow::yes).error().os_code, EINVAL) << path;
        EXPECT_EQ(folder_.open_folder(path).error().os_code, EINVAL) << path;
    }
    const std::string outside = (project_ / "a" / "b" / "file.txt").string();
    for (std::string path : {outside + '\0' + ".md", "a/b/file.txt"s, ""s, project_.string() + '\0' + "/a"}) {
        EXPECT_EQ(OpenFile::open(path).error().text, "Invalid argument (os error 22)") << path;
        EXPECT_EQ(Folder::open(path).error().text, "Invalid argument (os error 22)") << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Resolution, Beneath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "walk" : "openat2"; });

TEST(Folder, OpensOnlyARealFolder) {
    std::random_device random;
    const auto root = fs::temp_directory_path() / ("orvane-folder-" + std::to_string(random()));
    fs::create_directories(root / "dir");
    std::ofstream(root / "file") << "x";
    fs::create_directory_symlink(root / "dir", root / "link");
    EXPECT_TRUE(Folder::open((root / "dir").string()));
    EXPECT_EQ(Folder::open((root / "file").string()).error().os_code, ENOTDIR);
    EXPECT_EQ(Folder::open((root / "link").string()).error().os_code, ENOTDIR);
    EXPECT_EQ(Folder::open((root / "none").string()).error().os_code, ENOENT);
    fs::remove_all(root);
}

TEST_P(Beneath, RemovesFilesAndLinksButNeverFolders) {
    auto a = folder_.open_folder("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->remove_file("link.txt"));  // the link goes, its target stays
    EXPECT_FALSE(fs::is_symlink(project_ / "a" / "link.txt"));
    EXPECT_TRUE(fs::exists(project_ / "a" / "b" / "file.txt"));
    EXPECT_EQ(a->remove_file("b").error().os_code, EISDIR);
    EXPECT_EQ(a->remove_file("missing").error().os_code, ENOENT);
    for (auto bad : {"", ".", "..", "b/file.txt"})
        EXPECT_EQ(a->remove_file(bad).error().os_code, EINVAL) << bad;
    EXPECT_TRUE(fs::exists(project_ / "a" / "b" / "file.txt"));
}

TEST_P(Beneath, SameDirectoryComparesTheFolderNotThePath) {
    auto first = Folder::open((project_ / "a").string());
    auto through_link = folder_.open_folder("to_b");
    auto b = folder_.open_folder("a/b");
    ASSERT_TRUE(first && through_link && b);
    EXPECT_TRUE(folder_.open_folder("a")->same_directory(*first).value());
    EXPECT_TRUE(through_link->same_directory(*b).value());
    EXPECT_FALSE(first->same_directory(*b).value());

    // Renamed away and replaced by a new folder at the same path: not the same any more.
    fs::rename(project_ / "a", project_ / "moved");
    fs::create_directories(project_ / "a");
    auto replaced = Folder::open((project_ / "a").string());
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(first->same_directory(*replaced).value());
}

}  // namespace
}  // namespace orvane::platform
