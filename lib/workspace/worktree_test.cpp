/*
 * Runs `list_worktrees` and `create_worktree` against real Git repositories built in a temporary
 * folder. A test usually prepares a repository, makes the call, and then compares the returned
 * value or the exact error text. Tests of creation also look at what is left behind: the branch,
 * the new folder, and entries in the profile folder, where the hooks folder of a run is placed.
 * Refusals are checked for having left no branch, so the order of steps inside `create_worktree`
 * is part of what is tested.
 */
#include "workspace/worktree.hpp"

#include "platform/process.hpp"
#include "support/git_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace orvane::workspace {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the namespace of
// `WorktreeInfo` and not in the unnamed one below. A tree without a branch is printed as "-".
void PrintTo(const WorktreeInfo& tree, std::ostream* out) {
    *out << tree.path << " [" << tree.branch.value_or("-") << "]";
}

namespace {

namespace fs = std::filesystem;

// The messages are repeated here because the constants in worktree.cpp are local to it. A changed
// wording there must be changed here too.
constexpr std::string_view kBadBranch = "Используйте в имени ветки латинские буквы, цифры, дефис и подчёркивание";
constexpr std::string_view kListFailed = "Git не смог прочитать рабочие деревья";
constexpr std::string_view kExists = "Папка рабочего дерева уже существует";
constexpr std::string_view kCreateFailed = "Git не создал рабочее дерево: ";
constexpr std::string_view kGitLate = "Git не ответил вовремя";

class WorktreeTest : public test::GitWorld {
protected:
    // `git branch --list` prints nothing for a name it does not find, so empty output means the
    // branch is absent.
    bool has_branch(const fs::path& repo, const std::string& branch) {
        return !git(repo, {"branch", "--list", branch}).empty();
    }

    // Temporary hooks folders left in the profile folder.
    std::vector<fs::path> leftovers() {
        std::vector<fs::path> found;
        std::error_code ec;
        // With `ec` given, a missing folder yields an empty range instead of an exception. An
        // empty result therefore also covers a run that never created the profile folder.
        for (const auto& entry : fs::directory_iterator(temp / "home/.local/share/Orvane", ec))
            found.push_back(entry.path());
        return found;
    }
};

// A repository whose configuration includes a FIFO makes Git wait for a writer that never
// comes: each call answers when its Git run reaches the limit of a read.
TEST_F(WorktreeTest, AGitRunThatBlocksAnswersAtItsLimit) {
    const fs::path shop = make_repo("shop");
    ASSERT_TRUE(platform::run_process(
        {.program = "/usr/bin/mkfifo", .args = {(temp / "held").string()}, .timeout = std::chrono::seconds(10)}));
    std::ofstream(shop / ".git/config", std::ios::app) << "[include]\n\tpath = " << (temp / "held").string() << "\n";
    auto trees = list_worktrees(shop);
    ASSERT_FALSE(trees);
    EXPECT_EQ(trees.error().text, kGitLate);
    // Creation begins with a listing, so it blocks on the same FIFO and ends at the read limit,
    // not at the ten minutes allowed for a checkout.
    auto made = create_worktree(shop, "fix");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text, kGitLate);
}

TEST_F(WorktreeTest, GitLocationAndConfigurationVariablesDoNotReachGit) {
    const fs::path shop = make_repo("shop");
    const fs::path other = make_repo("other");
    write(temp / "broken.gitconfig", "[this is not a config\n");
    // Either variable would spoil the calls if it reached Git: the first points to another
    // repository, the second to a file that Git cannot parse.
    env.set("GIT_DIR", (other / ".git").string()).set("GIT_CONFIG_GLOBAL", (temp / "broken.gitconfig").string());

    auto trees = list_worktrees(shop);
    ASSERT_TRUE(trees) << trees.error().text;
    EXPECT_EQ(*trees, (std::vector<WorktreeInfo>{{shop, "main"}}));
    auto made = create_worktree(shop, "fix");
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_TRUE(has_branch(shop, "fix"));
    // A branch in `other` would mean that GIT_DIR had decided which repository was changed.
    EXPECT_FALSE(has_branch(other, "fix"));
}

TEST_F(WorktreeTest, ListsLinkedDetachedAndBareTreesInGitsOrder) {
    // The space in the name checks that a path is taken whole from its line.
    const fs::path shop = make_repo("my shop");
    git(shop, {"worktree", "add", "-q", "-b", "feature", (temp / "linked").string()});
    git(shop, {"worktree", "add", "-q", "--detach", (temp / "detached").string()});
    // The question is asked from a linked tree, yet the main one must still be first.
    auto trees = list_worktrees(temp / "linked");
    ASSERT_TRUE(trees) << trees.error().text;
    // The main tree comes first; Git lists the linked ones in its own folder order.
    ASSERT_EQ(trees->size(), 3u);
    // Only the entries after the first are sorted, so a main tree in the wrong place still fails
    // the comparison.
    std::sort(trees->begin() + 1, trees->end(), [](auto& a, auto& b) { return a.path < b.path; });
    EXPECT_EQ(*trees, (std::vector<WorktreeInfo>{
                          {shop, "main"}, {temp / "detached", std::nullopt}, {temp / "linked", "feature"}}));

    const fs::path bare = temp / "bare.git";
    fs::create_directories(bare);
    git(bare, {"init", "-q", "--bare"});
    // A bare repository has no branch line in Git's listing, so the branch stays empty.
    EXPECT_EQ(list_worktrees(bare), (std::vector<WorktreeInfo>{{bare, std::nullopt}}));
}

TEST_F(WorktreeTest, OutsideARepositoryNothingIsRead) {
    fs::create_directories(temp / "plain");
    // Keeps Git from searching upwards past the temporary folder, where it could find a repository
    // that happens to enclose it.
    env.set("GIT_CEILING_DIRECTORIES", temp.path().string());
    EXPECT_EQ(list_worktrees(temp / "plain").error().text, kListFailed);
    // The error is that of the listing, since creation fails in its first step.
    EXPECT_EQ(create_worktree(temp / "plain", "fix").error().text, kListFailed);
    EXPECT_TRUE(leftovers().empty());
}

// Accepted names include the shortest, one character, and the longest, 60. The refused ones cover
// a wrong first character, characters outside the set, the empty name and 61 characters. The name
// with a zero byte is built with an explicit length; without it the string would end at "a", which
// is valid.
TEST_F(WorktreeTest, BranchNamesAtTheEdges) {
    const fs::path shop = make_repo("shop");
    for (const std::string& name :
         std::vector<std::string>{"x", "fix_1", "Feature-2", "9lives", std::string(60, 'a')}) {
        auto made = create_worktree(shop, name);
        ASSERT_TRUE(made) << name << ": " << made.error().text;
        EXPECT_EQ(made->branch, name);
        EXPECT_TRUE(has_branch(shop, name)) << name;
    }
    // Refused before Git runs: the folder given is not even a repository.
    for (const std::string& name : std::vector<std::string>{"", "-x", "_x", "feature/x", "a.b", "ветка", "a b", "x\n",
                                                            std::string("a\0b", 3), std::string(61, 'a')})
        EXPECT_EQ(create_worktree(temp / "missing", name).error().text, kBadBranch) << name;
}

TEST_F(WorktreeTest, NewTreeIsPlacedBesideTheMainTreeWhereverItIsAskedFrom) {
    const fs::path shop = make_repo("shop");
    auto fix = create_worktree(shop, "fix");
    ASSERT_TRUE(fix) << fix.error().text;
    EXPECT_EQ(*fix, (WorktreeInfo{temp / "shop-fix", "fix"}));
    EXPECT_TRUE(fs::is_regular_file(temp / "shop-fix/README.md"));

    // Asked from the linked tree shop-fix, the new folder is still shop-two and not shop-fix-two,
    // because the name comes from the main tree.
    auto two = create_worktree(temp / "shop-fix", "two");
    ASSERT_TRUE(two) << two.error().text;
    EXPECT_EQ(two->path, temp / "shop-two");
    // The three are shop, shop-fix and shop-two.
    EXPECT_EQ(list_worktrees(shop)->size(), 3u);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(WorktreeTest, ExistingTargetIsRefusedBeforeGitRuns) {
    const fs::path shop = make_repo("shop");
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"file", [](const fs::path& p) { write(p, ""); }},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(temp / "nowhere", p); }},
    };
    for (const Case& c : cases) {
        // Clears what the previous case made. For the link this removes the link itself, and in
        // the first round there is nothing to remove.
        fs::remove_all(temp / "shop-fix");
        c.make(temp / "shop-fix");
        EXPECT_EQ(create_worktree(shop, "fix").error().text, kExists) << c.what;
        // The target is checked before `worktree add`, so a refusal must not leave a new branch.
        EXPECT_FALSE(has_branch(shop, "fix")) << c.what;
    }
}

TEST_F(WorktreeTest, GitsRefusalIsPassedOnAndTheHooksFolderRemoved) {
    const fs::path shop = make_repo("shop");
    // The branch exists but the folder shop-fix does not, so the call passes its own checks and
    // the refusal comes from Git.
    git(shop, {"branch", "fix"});
    EXPECT_EQ(create_worktree(shop, "fix").error().text,
              std::string(kCreateFailed) +
                  "Preparing worktree (new branch 'fix')\nfatal: a branch named 'fix' already exists\n");
    EXPECT_FALSE(fs::exists(temp / "shop-fix"));

    const fs::path empty = temp / "empty";
    fs::create_directories(empty);
    // A repository without a commit can be listed, but its HEAD names no commit to check out, so
    // the failure comes from `worktree add`.
    git(empty, {"init", "-q", "-b", "main"});
    auto made = create_worktree(empty, "fix");
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().text.starts_with(kCreateFailed)) << made.error().text;
    EXPECT_TRUE(leftovers().empty());
}

// A repository is not trusted to run anything while a working tree is checked out: neither
// its hooks (in .git/hooks or a configured hooks path) nor its checkout filters.
TEST_F(WorktreeTest, UntrustedRepositoryRunsNoHookAndNoFilter) {
    const fs::path shop = make_repo("shop");
    // The second filter has a dot in its name, so its key, "filter.my.dotted.process", has more
    // than three parts and the name must be taken as everything between the first and the last
    // dot.
    write(shop / ".gitattributes", "*.txt filter=mark\n*.md filter=my.dotted\n");
    write(shop / "notes.txt", "plain\n");
    git(shop, {"add", ".gitattributes", "notes.txt"});
    git(shop, {"commit", "-q", "-m", "attributes"});

    const fs::path marker = temp / "marker";
    const std::string touch = "echo ran >> '" + marker.string() + "'";
    const std::string hook = "#!/bin/sh\n" + touch + "\n";
    write(shop / ".git/hooks/post-checkout", hook);
    write(temp / "hooks/post-checkout", hook);
    for (const fs::path& file : {shop / ".git/hooks/post-checkout", temp / "hooks/post-checkout"})
        fs::permissions(file, fs::perms::owner_all);
    // This filter leaves two traces: it writes the marker and changes "plain" to "smudged" in the
    // file.
    git(shop, {"config", "filter.mark.smudge", "sh -c \"" + touch + "; sed s/plain/smudged/\""});
    // Git fails a checkout when a required filter does nothing. The later success therefore shows
    // that `required` is overridden along with the commands.
    git(shop, {"config", "filter.mark.required", "true"});
    git(shop, {"config", "filter.my.dotted.process", "sh -c \"" + touch + "\""});
    git(shop, {"config", "filter.my.dotted.required", "true"});

    // The set-up is live: a plain checkout runs the hook and both filters.
    git(shop, {"worktree", "add", "-q", "-b", "plain", (temp / "plain").string()}, false);
    ASSERT_TRUE(fs::exists(marker));
    // Removed so that a marker found later can only come from `create_worktree`.
    fs::remove(marker);

    // From here on Git's own choice would be the configured hooks folder instead of .git/hooks.
    git(shop, {"config", "core.hooksPath", (temp / "hooks").string()});
    auto made = create_worktree(shop, "fix");
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_FALSE(fs::exists(marker));
    std::ifstream notes(temp / "shop-fix/notes.txt");
    std::string line;
    std::getline(notes, line);
    EXPECT_EQ(line, "plain");
    EXPECT_TRUE(fs::is_regular_file(temp / "shop-fix/README.md"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(WorktreeTest, FilterNameThatCannotBeOverriddenIsRefused) {
    const fs::path shop = make_repo("shop");
    // `git config` takes the key as an argument of its own, so it accepts a name with "=" that a
    // `-c` option could not express.
    git(shop, {"config", "filter.a=b.smudge", "cat"});
    auto made = create_worktree(shop, "fix");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().text, std::string(kCreateFailed) + "имя фильтра \"a=b\" содержит \"=\"");
    // The filters are read before `worktree add`, so the refusal comes before a branch is made.
    EXPECT_FALSE(has_branch(shop, "fix"));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace orvane::workspace
