#include "platform/program_lookup.hpp"
#include "platform/temp_folder.hpp"

#include "core/test_hooks.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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
    ScopedEnv path("PATH", (dir_ / "a").string() + ":" + (dir_ / "b").string() + ":" +
                               (dir_ / "c").string());
    EXPECT_EQ(find_program("orvane-probe"), good);
}

TEST_F(ProgramLookup, SystemFileIsOneFixedPlaceWithLinksFollowed) {
    if (!test_hooks::kEnabled) GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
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
