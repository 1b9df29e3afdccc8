// The work-tree commands on a real repository opened as the project.
#include "desktop/src/repo_tools/worktree_commands.hpp"

#include "desktop/testing/context_fixture.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;
using commands::fake::ContextFixture;
using host::Json;

void git(const fs::path& folder, std::vector<std::string> args) {
    // Git takes -C and -c only before the subcommand, hence the insertion at the front. The
    // identity lets commits work without any user configuration.
    args.insert(args.begin(), {"-C", folder.string(), "-c", "user.name=T", "-c", "user.email=t@example.org"});
    auto ran = platform::run_process({.program = "/usr/bin/git",
                                      .args = args,
                                      .env = platform::Environment::inherit(),
                                      .timeout = std::chrono::seconds(60)});
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(ran && ran->exit.success()) << (ran ? ran->err.bytes : ran.error().text);
}

class WorktreeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(repo_);
        // Naming the branch keeps the test independent of the machine's default, as `main` is
        // expected in the listing.
        git(repo_, {"init", "-q", "-b", "main"});
        // A new work tree needs a commit to start its branch from.
        git(repo_, {"commit", "-q", "--allow-empty", "-m", "first"});
        auto root = workspace::open_project(repo_.string());
        ASSERT_TRUE(root) << root.error().text;
        // Copied before `root` is moved into the open project. Later calls must pass this
        // spelling, which need not be the one in `repo_`.
        project_ = root->path;
        **fixture_.local.project.lock() = projects::OpenProject{std::move(*root), {}};
    }
    // Folds every outcome into one string, so a test can compare a success and a refusal in the
    // same way.
    std::string call(std::string name, Json args) {
        auto reply = fixture_.invoke(worktree_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }

    ContextFixture fixture_;
    // Declared before `repo_`, whose initializer uses it.
    test::TempFolder work_{"orvane-worktrees-"};
    fs::path repo_ = work_ / "shop";
    std::string project_;
};

TEST_F(WorktreeCommands, CreatesATrimmedBranchBesideTheProjectAndListsDetachedTrees) {
    // The new folder sits beside the project and is named after both: `shop` and `cart-review`
    // give `shop-cart-review`.
    const std::string sibling = (fs::path(project_).parent_path() / "shop-cart-review").string();
    EXPECT_EQ(call("git_create_worktree", {{"project", project_}, {"name", "  cart-review \t"}}),
              R"({"path":")" + sibling + R"(","branch":"cart-review"})");
    // Made with Git directly to get a tree that is on no branch.
    git(repo_, {"worktree", "add", "-q", "--detach", (work_ / "loose").string()});
    const Json listed = Json::parse(call("git_worktrees", {{"project", project_}}));
    // The main tree, the created one and the detached one.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], Json({{"path", project_}, {"branch", "main"}})) << "the main tree first";
    // Only the main tree's position is checked; the other two are looked up by path, so their
    // order does not matter.
    std::map<std::string, Json> branches;
    for (const Json& tree : listed)
        branches[tree["path"]] = tree["branch"];
    EXPECT_EQ(branches[sibling], "cart-review");
    EXPECT_EQ(branches[fs::canonical(work_ / "loose").string()], nullptr) << "a detached tree has no branch";
    // The same name leads to the same folder, which the first call has already made.
    EXPECT_EQ(call("git_create_worktree", {{"project", project_}, {"name", "cart-review"}}),
              "error: Папка рабочего дерева уже существует");
}

TEST_F(WorktreeCommands, TheOperationComesFirstAndIsAlwaysReleased) {
    **fixture_.local.operation.lock() = projects::AgentOperation{};
    // The project and the name are both wrong too, yet the answer is about the running task: the
    // operation is checked before either.
    EXPECT_EQ(call("git_create_worktree", {{"project", "/elsewhere"}, {"name", "bad name"}}),
              "error: Дождитесь завершения текущей задачи");
    // Ends the pretended task, so the next call gets as far as comparing the project.
    fixture_.local.operation.lock().value()->reset();
    EXPECT_EQ(call("git_create_worktree", {{"project", "/elsewhere"}, {"name", "x"}}),
              "error: Открытый проект изменился");
    // The refused call had begun its operation before the project was compared; it must be free
    // again, or the next call would be told to wait.
    EXPECT_FALSE(fixture_.local.operation.lock().value()->has_value());
    EXPECT_TRUE(call("git_create_worktree", {{"project", project_}, {"name", "x"}}).starts_with("{\"path\":"));
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
