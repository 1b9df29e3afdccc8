#include "workspace/project.hpp"

#include "platform/sha256.hpp"
#include "guard/secret_guard.hpp"
#include "platform/process.hpp"
#include "support/test_project.hpp"
#include "support/unprivileged.hpp"
#include "workspace/project_path.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(OpenProject, OpensTheCanonicalFolder) {
    test::TestProject project;
    fs::create_directory_symlink(project.dir(), project.temp() / "alias");
    project.write("file.txt", "x");
    auto root = open_project((project.temp() / "alias" / ".").string());
    ASSERT_TRUE(root) << root.error().text;
    EXPECT_EQ(root->path, fs::canonical(project.dir()).string());
    EXPECT_EQ(open_project((project.dir() / "file.txt").string()).error().os_code, ENOTDIR);
    EXPECT_EQ(open_project((project.dir() / "missing").string()).error().os_code, ENOENT);
    // The system would take the path up to the zero byte, the project's folder.
    EXPECT_EQ(open_project(project.dir().string() + '\0' + "/x").error().text, "Invalid argument (os error 22)");
}

// Every read runs with openat2 and with the name-by-name walk.
class ReadTextFile : public ::testing::TestWithParam<bool> {
protected:
    Result<FileText> read(std::string_view path) { return read_text_file(root_.dir, path); }

    test::TestProject project_;
    ProjectRoot root_;
};

TEST_P(ReadTextFile, ReturnsTextWithItsVersionWithinTheLimits) {
    const std::string full(kMaxFileBytes, 'a');
    project_.write("full.txt", full);
    project_.write("over.txt", full + "a");
    project_.write("empty.txt", "");
    project_.write("bom.txt", "\xEF\xBB\xBFline\r\n");
    project_.write("dir/inner.txt", "inner");
    fs::create_directory_symlink("dir", project_ / "inside");
    fs::create_directory_symlink(project_.temp(), project_ / "outside");
    fs::create_symlink("dir/inner.txt", project_ / "link.txt");
    root_ = project_.open(GetParam());

    auto whole = read("full.txt");
    ASSERT_TRUE(whole) << whole.error().text;
    EXPECT_EQ(whole->text, full);
    EXPECT_EQ(whole->hash, platform::sha256_hex(full));
    EXPECT_EQ(read("empty.txt")->hash, kEmptySha);
    EXPECT_EQ(read("bom.txt")->text, "\xEF\xBB\xBFline\r\n");
    EXPECT_EQ(read("inside/inner.txt")->text, "inner");  // a link on the way that stays inside
    EXPECT_EQ(read("dir\\inner.txt")->text, "inner");

    EXPECT_EQ(test::error_text(read("over.txt")), kNotRegularFile);
    EXPECT_EQ(test::error_text(read("link.txt")), kNotRegularFile);  // even though it points inside
    EXPECT_EQ(test::error_text(read("dir")), kNotRegularFile);
    EXPECT_EQ(read("outside/project/dir/inner.txt").error().os_code, EXDEV);
    EXPECT_EQ(read("missing.txt").error().os_code, ENOENT);
    EXPECT_EQ(read("/etc/hostname").error().os_code, EXDEV);
}

TEST_P(ReadTextFile, RefusesBinaryForeignAndSecretContent) {
    project_.write("zero.txt", std::string("ab\0cd", 5));
    project_.write("utf16.txt", std::string("a\0b\0", 4));
    project_.write("latin1.txt", "caf\xE9");
    project_.write("secret.txt", "key = AKIAIOSFODNN7EXAMPLE\n");
    root_ = project_.open(GetParam());
    EXPECT_EQ(test::error_text(read("zero.txt")), kBinaryOrTooLarge);
    EXPECT_EQ(test::error_text(read("utf16.txt")), kBinaryOrTooLarge);
    EXPECT_EQ(test::error_text(read("latin1.txt")), kNotUtf8);
    EXPECT_EQ(test::error_text(read("secret.txt")), guard::kSecretRefusal);
}

TEST_P(ReadTextFile, NeverBlocksOnAFifo) {
    fs::create_directories(project_.dir());
    platform::Command mkfifo{
        .program = "/usr/bin/mkfifo", .args = {(project_ / "pipe").string()}, .timeout = std::chrono::seconds(10)};
    ASSERT_TRUE(platform::run_process(mkfifo));
    root_ = project_.open(GetParam());
    EXPECT_EQ(test::error_text(read("pipe")), kNotRegularFile);
}

TEST_P(ReadTextFile, VersionFollowsTheBytes) {
    project_.write("a.txt", "one");
    root_ = project_.open(GetParam());
    const auto first = read("a.txt")->hash;
    EXPECT_EQ(read("a.txt")->hash, first);
    project_.write("a.txt", "onf");
    EXPECT_NE(read("a.txt")->hash, first);
}

INSTANTIATE_TEST_SUITE_P(Resolution, ReadTextFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "walk" : "openat2"; });

TEST(ReadProjectFile, FiltersThePathFirst) {
    test::TestProject project;
    project.write(".env", "A=1");
    project.write("src/a.txt", "a");
    auto root = project.open();
    EXPECT_EQ(test::error_text(read_project_file(root, ".env")), kPathClosed);
    EXPECT_EQ(test::error_text(read_project_file(root, "../project/src/a.txt")), kPathClosed);
    EXPECT_EQ(read_project_file(root, "src//./a.txt")->text, "a");
}

TEST(ReadProjectFile, AnUnreadableFileFailsWithTheSystemsError) {
    const char* shared = std::getenv("ORVANE_WS_PROJECT");
    std::optional<test::TestProject> project;
    if (!shared) {
        project.emplace();
        project->write("private.txt", "mine");
        fs::permissions(*project / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
        if (test::running_as_root()) {
            EXPECT_TRUE(test::rerun_unprivileged({{"ORVANE_WS_PROJECT", project->dir().string()}}));
            return;
        }
    }
    auto root = open_project(shared ? shared : project->dir().string());
    ASSERT_TRUE(root);
    auto read = read_project_file(*root, "private.txt");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().os_code, EACCES);
    EXPECT_NE(read.error().text.find("Permission denied"), std::string::npos) << read.error().text;
}

}  // namespace
}  // namespace orvane::workspace
