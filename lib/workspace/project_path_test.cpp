#include "workspace/project_path.hpp"

#include <gtest/gtest.h>

namespace orvane::workspace {
namespace {

TEST(CheckProjectPath, RefusesWhatMustStayClosed) {
    const char* refused[] = {"",
                             ".",
                             "./a.txt",
                             "../a.txt",
                             "a/../b",
                             "a/..",
                             "/a.txt",
                             "\\a.txt",
                             "C:a.txt",
                             "C:\\a.txt",
                             "c:/a.txt",
                             "\\\\server\\share\\a.txt",
                             "\\\\?\\C:\\a.txt",
                             "\\\\.\\pipe\\x",
                             "notes:stream.txt",
                             "a/b:c",
                             "config/.ENV.production",
                             "keys/server.Key",
                             "node_modules/x/index.js",
                             "src/.git/HEAD",
                             "Target/debug",
                             ".orvane/cache.db",
                             ".env",
                             "x.env",
                             ".env.local",
                             "cert.P12",
                             "Vendor",
                             "a\\id_rsa",
                             "deep/er/still/.ssh/config",
                             "CREDENTIALS.JSON",
                             "a/.aws",
                             ".npmrc",
                             "home/.netrc",
                             "k/id_ed25519",
                             "k.pem"};
    for (auto path : refused) {
        auto result = check_project_path(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().text, kPathClosed) << path;
    }
    // A zero byte makes no plain name: the system would end the path there.
    using namespace std::literals;
    for (auto path : {"README.md\0.txt"sv, "\0"sv, "a/\0/b"sv, "a\0/b.txt"sv}) {
        auto result = check_project_path(path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error().text, kPathClosed) << path;
    }
}

TEST(CheckProjectPath, AcceptsPlainNamesInEitherSeparatorStyle) {
    const char* accepted[] = {
        "a.txt",      "a/./b.txt",     "a//b.txt",  "a\\b.txt", "a/",  "a\\\\b/",  ".envrc", "id_rsa.pub", "src/env.ts",
        ".gitignore", ".github/x.yml", "vendors/x", "a..b",     "...", "Makefile", "env",    "key",        ".pe"};
    for (auto path : accepted)
        EXPECT_TRUE(check_project_path(path)) << path;
}

TEST(IsBlockedName, ComparesWholeNamesWithoutAsciiCase) {
    struct Row {
        const char* name;
        bool blocked;
    };
    const Row rows[] = {{"", false},
                        {".env", true},
                        {".ENV", true},
                        {".env.", true},
                        {".env.local", true},
                        {".envrc", false},
                        {"x.env", true},
                        {"id_rsa", true},
                        {"id_rsa.pub", false},
                        {"Server.KEY", true},
                        {".key", true},
                        {"key", false},
                        {"vendor", true},
                        {"vendors", false},
                        {".gitignore", false},
                        {".github", false},
                        {"cert.P12", true},
                        {"a.pem", true},
                        // Only ASCII letters fold: a Cyrillic "е" is another letter, not "e".
                        {".\xd0\xb5nv", false}};
    for (const auto& row : rows)
        EXPECT_EQ(is_blocked_name(row.name), row.blocked) << row.name;
}

TEST(ProjectPathNames, FoldSeparatorsAndDots) {
    EXPECT_EQ(to_native_path("a/./b.txt"), "a/b.txt");
    EXPECT_EQ(to_native_path("a//b.txt"), "a/b.txt");
    EXPECT_EQ(to_native_path("a\\b.txt"), "a/b.txt");
    EXPECT_EQ(to_native_path("a/"), "a");
    EXPECT_TRUE(same_project_path("a/b", "a\\b"));
    EXPECT_TRUE(same_project_path("a//b/", "a/./b"));
    EXPECT_FALSE(same_project_path("a/b", "a/B"));
    EXPECT_FALSE(same_project_path("a/b", "ab"));
}

}  // namespace
}  // namespace orvane::workspace
