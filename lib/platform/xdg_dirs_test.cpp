#include "platform/xdg_dirs.hpp"

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <sys/stat.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using Env = std::optional<std::string>;

TEST(XdgBaseDir, TakesAnAbsoluteVariableElseTheHomeDefault) {
    struct Row {
        Env home, data, config;
        std::optional<fs::path> data_dir, config_dir;
    };
    const Row rows[] = {
        {"/h", std::nullopt, std::nullopt, "/h/.local/share", "/h/.config"},
        {"/h", "/d", "/c", "/d", "/c"},
        {"/h", "", "", "/h/.local/share", "/h/.config"},          // empty: unset
        {"/h", "rel/d", "./c", "/h/.local/share", "/h/.config"},  // relative: unset
        {std::nullopt, "/d", std::nullopt, "/d", std::nullopt},
        {"relative/home", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, "/c", std::nullopt, "/c"},
    };
    for (const auto& row : rows) {
        test::ScopedEnv env;
        env.set("HOME", row.home).set("XDG_DATA_HOME", row.data).set("XDG_CONFIG_HOME", row.config);
        EXPECT_EQ(xdg_base_dir(XdgBase::data), row.data_dir) << row.home.value_or("(unset)");
        EXPECT_EQ(xdg_base_dir(XdgBase::config), row.config_dir) << row.home.value_or("(unset)");
    }
    test::ScopedEnv env("XDG_DATA_HOME", "/d");
    EXPECT_EQ(app_data_dir("example.app"), fs::path("/d/example.app"));
    env.set("XDG_DATA_HOME", std::nullopt).set("HOME", std::nullopt);
    EXPECT_EQ(app_data_dir("example.app"), std::nullopt);
}

TEST(CreatePrivateFolders, MakesEveryNewLevelPrivateAndLeavesOldOnes) {
    test::TempFolder temp;
    fs::create_directory(temp / "old");
    fs::permissions(temp / "old", fs::perms(0755));
    ASSERT_TRUE(create_private_folders(temp / "old" / "a" / "b"));
    for (auto [level, mode] : {std::pair{"old", 0755}, {"old/a", 0700}, {"old/a/b", 0700}})
        EXPECT_EQ(static_cast<int>(fs::status(temp / level).permissions()), mode) << level;
    EXPECT_TRUE(create_private_folders(temp / "old" / "a"));  // existing: fine
    std::ofstream(temp / "file") << "x";
    EXPECT_EQ(create_private_folders(temp / "file" / "sub").error().os_code, ENOTDIR);
}

TEST(ReadFileHead, ReadsOneBytePastTheLimitAtMost) {
    test::TempFolder temp;
    struct Row {
        std::size_t size, limit, read;
    };
    const Row rows[] = {{0, 4, 0}, {4, 4, 4}, {5, 4, 5}, {100, 4, 5}};
    for (const auto& row : rows) {
        std::ofstream(temp / "f", std::ios::trunc) << std::string(row.size, 'x');
        auto head = read_file_head(temp / "f", row.limit);
        ASSERT_TRUE(head && *head) << row.size;
        EXPECT_EQ((*head)->size(), row.read) << row.size;
    }
    EXPECT_EQ(read_file_head(temp / "missing", 4).value(), std::nullopt);
    EXPECT_EQ(read_file_head(temp.path(), 4).error().os_code, EISDIR);
}

}  // namespace
}  // namespace orvane::platform
