#include "platform/program_lookup.hpp"
#include "platform/temp_folder.hpp"

#include "core/test_hooks.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

class ProgramLookup : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = make_temp_folder(fs::temp_directory_path(), "orvane-lookup-");
        ASSERT_TRUE(made) << made.error().text;
        dir_ = *made;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path plant(const fs::path& folder, const char* name, fs::perms perms = fs::perms::owner_all) {
        fs::create_directories(folder);
        const fs::path file = folder / name;
        std::ofstream(file) << "#!/bin/sh\n";
        fs::permissions(file, perms);
        return file;
    }

    fs::path dir_;
};

TEST_F(ProgramLookup, SearchesOwnFolderThenSystemFoldersThenAbsolutePathEntries) {
    // The running test program is found in its own folder before anything else.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    ScopedEnv path("PATH", (dir_ / "bin").string());
    EXPECT_EQ(find_program(self.filename().string()), self);

    const fs::path in_path = plant(dir_ / "bin", "orvane-probe");
    EXPECT_EQ(find_program("orvane-probe"), in_path);

    if (test_hooks::kEnabled) {
        ScopedEnv root("ORVANE_TEST_SYSTEM_ROOT", (dir_ / "root").string());
        const fs::path in_system = plant(dir_ / "root/usr/bin", "orvane-probe");
        EXPECT_EQ(find_program("orvane-probe"), in_system);
    }
}

TEST_F(ProgramLookup, NeverSearchesTheCurrentFolderOrRelativePathEntries) {
    plant(dir_, "orvane-probe");
    plant(dir_ / "rel", "orvane-probe");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir_);
    {
        ScopedEnv path("PATH", ":.:rel::");
        auto found = find_program("orvane-probe");
        EXPECT_FALSE(found);
        EXPECT_EQ(found.error().os_code, ENOENT);
        EXPECT_FALSE(find_program("./orvane-probe"));
        EXPECT_FALSE(find_program("rel/orvane-probe"));
    }
    fs::current_path(old_cwd);
}

TEST_F(ProgramLookup, SkipsEntriesThatCannotBeRun) {
    plant(dir_ / "a", "orvane-probe", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(dir_ / "b/orvane-probe");
    const fs::path good = plant(dir_ / "c", "orvane-probe");
    ScopedEnv path("PATH", (dir_ / "a").string() + ":" + (dir_ / "b").string() + ":" + (dir_ / "c").string());
    EXPECT_EQ(find_program("orvane-probe"), good);
}

TEST_F(ProgramLookup, SystemFileIsOneFixedPlaceWithLinksFollowed) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
    ScopedEnv root("ORVANE_TEST_SYSTEM_ROOT", dir_.string());
    ScopedEnv path("PATH", (dir_ / "bin").string());
    plant(dir_ / "bin", "orvane-probe");
    EXPECT_EQ(find_system_file("/usr/bin/orvane-probe"), std::nullopt) << "PATH is never searched";
    EXPECT_EQ(find_system_file("usr/bin/orvane-probe"), std::nullopt) << "a fixed place is absolute";

    const fs::path target = plant(dir_ / "opt", "probe", fs::perms::owner_read);
    fs::create_directories(dir_ / "usr/bin");
    fs::create_symlink(target, dir_ / "usr/bin/orvane-probe");
    EXPECT_EQ(find_system_file("/usr/bin/orvane-probe"), dir_ / "usr/bin/orvane-probe");

    fs::create_directories(dir_ / "usr/bin/folder");
    fs::create_symlink(dir_ / "missing", dir_ / "usr/bin/dangling");
    EXPECT_EQ(find_system_file("/usr/bin/folder"), std::nullopt);
    EXPECT_EQ(find_system_file("/usr/bin/dangling"), std::nullopt);
}

// The fixed places of an installed program, first to last; a link or a folder at a place is
// passed over, and neither PATH nor the running program's folder counts.
TEST_F(ProgramLookup, InstalledProgramComesFromItsFixedPlacesOnly) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
    const fs::path root = dir_ / "root", home = dir_ / "home";
    ScopedEnv env("ORVANE_TEST_SYSTEM_ROOT", root.string());
    env.set("HOME", home.string()).set("PATH", (dir_ / "bin").string());
    plant(dir_ / "bin", "tool");
    const fs::path target = plant(dir_ / "elsewhere", "tool");
    EXPECT_EQ(find_installed_program("tool"), std::nullopt) << "only on PATH";

    struct Row {
        const char* what;
        std::function<void()> change;
        std::optional<fs::path> found;
    };
    const Row rows[] = {
        {"in the user's folder", [&] { plant(home / ".local/bin", "tool"); }, home / ".local/bin/tool"},
        {"a link in /usr/local/bin",
         [&] {
             fs::create_directories(root / "usr/local/bin");
             fs::create_symlink(target, root / "usr/local/bin/tool");
         },
         home / ".local/bin/tool"},
        {"a folder in /usr/bin", [&] { fs::create_directories(root / "usr/bin/tool"); }, home / ".local/bin/tool"},
        {"a file in /usr/local/bin",
         [&] {
             fs::remove(root / "usr/local/bin/tool");
             plant(root / "usr/local/bin", "tool");
         },
         root / "usr/local/bin/tool"},
        {"a file in /usr/bin",
         [&] {
             fs::remove(root / "usr/bin/tool");
             plant(root / "usr/bin", "tool");
         },
         root / "usr/bin/tool"},
        {"a path is no name", [] {}, std::nullopt},
    };
    for (const Row& row : rows) {
        row.change();
        const std::string name = row.found ? "tool" : "bin/tool";
        EXPECT_EQ(find_installed_program(name), row.found) << row.what;
    }

    fs::remove_all(root);
    fs::remove_all(home);
    fs::create_directories(home / ".local/bin");
    fs::create_symlink(target, home / ".local/bin/tool");
    EXPECT_EQ(find_installed_program("tool"), std::nullopt) << "a link in the user's folder";
    fs::remove(home / ".local/bin/tool");
    plant(home / ".local/bin", "tool");
    ScopedEnv relative("HOME", "home");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir_);
    EXPECT_EQ(find_installed_program("tool"), std::nullopt) << "a relative HOME";
    fs::current_path(old_cwd);
}

TEST(TempFolder, IsNewPrivateAndRandomlyNamed) {
    const fs::path parent = fs::temp_directory_path();
    auto a = make_temp_folder(parent, ".tmp");
    auto b = make_temp_folder(parent, ".tmp");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), parent);
    EXPECT_EQ(a->filename().string().size(), 10u);
    EXPECT_EQ(a->filename().string().substr(0, 4), ".tmp");
    EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove(*a);
    fs::remove(*b);
    EXPECT_FALSE(make_temp_folder(parent / "orvane-missing-parent", ".tmp"));
}

}  // namespace
}  // namespace orvane::platform

namespace orvane::platform {
namespace {

TEST(TempFolder, OwnerRemovesTheFolderWithItsContentsButNotWhatLinksPointAt) {
    namespace fs = std::filesystem;
    auto outside = TempFolder::make(fs::temp_directory_path(), "orvane-kept-");
    ASSERT_TRUE(outside);
    std::ofstream(outside->path() / "kept") << "x";
    fs::path made;
    {
        auto owner = TempFolder::make(fs::temp_directory_path(), "orvane-owned-");
        ASSERT_TRUE(owner) << owner.error().text;
        made = owner->path();
        fs::create_directories(made / "a/b");
        fs::create_symlink(outside->path(), made / "a/link");
        TempFolder moved = std::move(*owner);
        EXPECT_TRUE(owner->path().empty());
        EXPECT_EQ(moved.path(), made);
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(outside->path() / "kept"));
}

}  // namespace
}  // namespace orvane::platform
