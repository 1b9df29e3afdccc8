#include "desktop/src/npm/npm_files.hpp"

#include "core/test_hooks.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace orvane::desktop::npm {
namespace {

namespace fs = std::filesystem;

class NpmFiles : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = platform::Folder::open(project_.path().string());
        ASSERT_TRUE(opened) << opened.error().text;
        root_ = std::move(*opened);
    }
    void write(const fs::path& name, std::string_view bytes) {
        fs::create_directories((project_ / name).parent_path());
        std::ofstream(project_ / name, std::ios::binary) << bytes;
    }

    test::TempFolder project_{"orvane-npm-files-"};
    platform::Folder root_;
};

TEST_F(NpmFiles, ReadsOnlyARegularFileWithinTheLimit) {
    write("package.json", "{}");
    EXPECT_EQ(read_regular_file(root_, "package.json"), "{}");

    write("exact.json", std::string(kMaxPackageFileBytes, ' '));
    auto exact = read_regular_file(root_, "exact.json");
    ASSERT_TRUE(exact) << exact.error().text;
    EXPECT_EQ(exact->size(), kMaxPackageFileBytes);
    write("big.json", std::string(kMaxPackageFileBytes + 1, ' '));
    EXPECT_EQ(read_regular_file(root_, "big.json").error().text,
              "Файл big.json слишком большой для установки из Veltra");

    write("elsewhere/package-lock.json", "{}");
    fs::create_symlink("elsewhere/package-lock.json", project_ / "linked.json");
    fs::create_directory(project_ / "folder.json");
    ASSERT_EQ(::mkfifo((project_ / "fifo.json").c_str(), 0600), 0);  // would block a plain open
    for (const char* name : {"missing.json", "linked.json", "folder.json", "fifo.json"})
        EXPECT_EQ(read_regular_file(root_, name).error().text,
                  "Нужен обычный файл " + std::string(name) + " в корне проекта")
            << name;
}

TEST_F(NpmFiles, AnyEntryCalledNodeModulesStopsTheInstall) {
    EXPECT_TRUE(ensure_no_node_modules(root_));
    auto refused = [&] {
        auto checked = ensure_no_node_modules(root_);
        return !checked && checked.error().text == kNodeModulesExists;
    };
    fs::create_directory(project_ / "node_modules");
    EXPECT_TRUE(refused()) << "an empty folder";
    fs::remove(project_ / "node_modules");
    fs::create_symlink(project_ / "gone", project_ / "node_modules");
    EXPECT_TRUE(refused()) << "a broken link";
    fs::remove(project_ / "node_modules");
    write("node_modules", "");
    EXPECT_TRUE(refused()) << "a file";
}

TEST(FindNodeNpm, TakesTheFirstFixedInstallationWithBothFiles) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
    test::TempFolder root("orvane-node-root-");
    test::ScopedEnv system_root("ORVANE_TEST_SYSTEM_ROOT", root.path().string());
    auto plant = [&](const char* path) {
        fs::create_directories((root / (path + 1)).parent_path());
        std::ofstream(root / (path + 1)) << "x";
    };
    EXPECT_FALSE(find_node_npm());
    plant("/usr/local/bin/node");  // without its npm
    plant("/usr/share/nodejs/npm/bin/npm-cli.js");
    EXPECT_FALSE(find_node_npm()) << "/usr/bin/node is missing";
    plant("/usr/bin/node");
    auto found = find_node_npm();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->node, root / "usr/bin/node");
    EXPECT_EQ(found->npm_cli, root / "usr/share/nodejs/npm/bin/npm-cli.js");
    plant("/usr/local/lib/node_modules/npm/bin/npm-cli.js");
    EXPECT_EQ(find_node_npm()->node, root / "usr/local/bin/node");
}

}  // namespace
}  // namespace orvane::desktop::npm
