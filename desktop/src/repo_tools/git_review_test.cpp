/*
 * Reviews real repositories built under a temporary folder and checks the diff, the untracked
 * list, the refusals and that nothing a repository names gets started. The proof of the last point
 * is one marker file shared by the tests: every planted program appends to it, so a marker that is
 * absent after a review means none of them ran. Each test therefore builds its repositories first,
 * then reviews, then looks for the marker. Where the set-up itself trips the marker, it has to be
 * removed before the review.
 */
#include "desktop/src/repo_tools/git_review.hpp"

#include "core/ascii.hpp"
#include "core/test_hooks.hpp"
#include "desktop/src/repo_tools/git_runner.hpp"
#include "desktop/testing/git_test_runtime.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::repo_tools {
namespace {

namespace fs = std::filesystem;

// Real git from the machine's fixed place, in a world where a `mark` program records every
// call and fails.
class GitReviewTest : public GitRuntimeTest {
protected:
    void SetUp() override {
        // The ceiling stops Git's upward search at the temporary folder, so a plain folder in it
        // cannot be taken for part of a repository further up.
        env.set("ORVANE_TEST_SYSTEM_ROOT", std::nullopt).set("GIT_CEILING_DIRECTORIES", temp.path().string());
        // `$0` records which copy ran, so a failed check prints the hook or filter at fault.
        write(mark, "#!/bin/sh\necho \"$0 $*\" >> '" + marker.string() + "'\nexit 1\n");
        fs::permissions(mark, fs::perms::owner_all);
    }

    Result<GitReview> review(const fs::path& root, std::optional<std::string> base = std::nullopt) {
        return await(git_diff_review(runtime, children, root, std::move(base)));
    }

    // The newline printed by rev-parse has to go, because a base is accepted only as a bare commit
    // id.
    std::string head(const fs::path& repo) {
        return std::string(core::trim_ascii_blanks(git(repo, {"rev-parse", "HEAD"})));
    }

    const fs::path mark = temp / "bin/mark";
    const fs::path marker = temp / "marker";
};

// Everything a repository can make Git run while it diffs, from its own configuration and
// the user's, plus the external-diff variable of the environment.
TEST_F(GitReviewTest, ReviewRunsNothingTheRepositoryNames) {
    const fs::path repo = make_repo("shop");
    // Markdown files go through a filter the repository defines, text files through one from the
    // user's configuration. The attributes are committed before either filter is defined, so this
    // commit does not start `mark`.
    write(repo / ".gitattributes", "*.md filter=mark diff=mark\n*.txt filter=home diff=mark\n");
    write(repo / ".gitignore", "*.log\n");
    write(repo / "notes.txt", "same\n");
    git(repo, {"add", "."});
    git(repo, {"commit", "-q", "-m", "attributes"});

    const std::string m = mark.string();
    for (const char* key :
         {"filter.mark.clean", "filter.mark.smudge", "filter.mark.process", "diff.mark.textconv", "core.fsmonitor"})
        git(repo, {"config", key, m});
    // A required filter that fails is an error for Git instead of a pass-through, so `mark`, which
    // exits with 1, would also make the diff itself fail.
    git(repo, {"config", "filter.mark.required", "true"});
    write(temp / "home/.gitconfig", "[filter \"home\"]\n\tclean = " + m + "\n\tsmudge = " + m + "\n\tprocess = " + m +
                                        "\n\trequired = true\n[diff]\n\texternal = " + m +
                                        "\n[core]\n\thooksPath = " + (temp / "hooks").string() + "\n");
    // The user's hooksPath takes the place of .git/hooks. Filling both folders keeps hooks within
    // reach whichever of the two is in force.
    for (const fs::path& folder : {temp / "hooks", repo / ".git/hooks"})
        for (const char* hook : {"post-index-change", "pre-commit", "post-checkout", "reference-transaction"}) {
            fs::create_directories(folder);
            fs::copy_file(mark, folder / hook, fs::copy_options::overwrite_existing);
        }
    env.set("GIT_EXTERNAL_DIFF", m);

    write(repo / "README.md", "hello\nchanged\x1b[31m\n");
    write(repo / "notes.txt", "same\n");  // rewritten unchanged: the index is stat-dirty
    write(repo / "new.txt", "new\n");
    // The literal is split because a hex escape takes all the hex digits that follow: in one
    // piece, `\x01b` would be read as a single escape.
    write(repo /
              "dir/a\x01"
              "b.txt",
          "x\n");
    write(repo / "build.log", "ignored\n");

    // The control run: a plain diff must trip the marker, or its absence after the review would
    // prove nothing. `mark` fails, so this diff may fail too.
    git(repo, {"diff", "HEAD"}, false);
    ASSERT_TRUE(fs::exists(marker)) << "the set-up is live";
    fs::remove(marker);

    auto got = review(repo);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_FALSE(fs::exists(marker)) << read(marker);
    EXPECT_NE(got->diff.find("diff --git a/README.md b/README.md\n"), std::string::npos) << got->diff;
    // Only the escape byte is dropped; the printable `[31m` after it stays in the text.
    EXPECT_NE(got->diff.find("\n hello\n+changed[31m\n"), std::string::npos) << got->diff;
    EXPECT_EQ(got->diff.find("notes.txt"), std::string::npos) << got->diff;
    // The 0x01 byte is gone from `ab.txt`, and build.log is absent because .gitignore covers it.
    EXPECT_EQ(got->untracked, (std::vector<std::string>{"dir/ab.txt", "new.txt"}));
    EXPECT_EQ(core::json::compact(GitReview{"d\n", {"a", "b"}}), R"({"diff":"d\n","untracked":["a","b"]})");
}

// The ids are 40 digits long under sha1 and 64 under sha256. One line is committed after the base
// and one is left uncommitted, so a diff against HEAD adds only `second`, while a diff against the
// base adds both.
TEST_F(GitReviewTest, DiffAgainstTheTaskBaseInEitherObjectFormat) {
    for (const char* format : {"sha1", "sha256"}) {
        const fs::path repo = make_repo(format, {std::string("--object-format=") + format});
        const std::string base = head(repo);
        write(repo / "README.md", "hello\nfirst\n");
        git(repo, {"commit", "-q", "-am", "second"});
        write(repo / "README.md", "hello\nfirst\nsecond\n");

        auto against_head = review(repo);
        ASSERT_TRUE(against_head) << format << ": " << against_head.error().text;
        EXPECT_NE(against_head->diff.find("\n first\n+second\n"), std::string::npos) << against_head->diff;
        auto against_base = review(repo, base);
        ASSERT_TRUE(against_base) << format << ": " << against_base.error().text;
        EXPECT_NE(against_base->diff.find("\n hello\n+first\n+second\n"), std::string::npos) << against_base->diff;
        EXPECT_TRUE(against_base->untracked.empty());
    }
}

TEST_F(GitReviewTest, RefusalsOfTheReview) {
    const fs::path repo = make_repo("shop");
    fs::create_directories(repo / "src");
    fs::create_directories(temp / "plain");
    const fs::path empty = temp / "empty";
    fs::create_directories(empty);
    git(empty, {"init", "-q"});
    const fs::path equals = make_repo("equals");
    // Git splits a `-c name=value` option at its first `=`, so no such option can address this
    // filter: `filter.a=b.clean=x` would set `filter.a`.
    git(equals, {"config", "filter.a=b.clean", mark.string()});
    const fs::path bytes = make_repo("bytes");
    // Appended straight to the file to get the raw 0xFF byte into the name. The temporary stream
    // closes at the end of the statement, so Git later reads the whole section.
    std::ofstream(bytes / ".git/config", std::ios::app) << "[filter \"\xff\"]\n\tsmudge = " << mark.string() << "\n";

    struct Row {
        const char* what;
        fs::path root;
        std::optional<std::string> base;
        std::string_view text;
    };
    // The unknown base has 40 digits and passes the check of its form, so the refusal comes from
    // Git as kDiffFailed and not as kBadBaseCommit.
    const Row rows[] = {
        {"a subfolder", repo / "src", std::nullopt, kNotRepositoryRoot},
        {"no repository", temp / "plain", std::nullopt, kNotRepositoryRoot},
        {"no commit yet", empty, std::nullopt, kDiffFailed},
        {"an unknown base", repo, std::string(40, '0'), kDiffFailed},
        {"a filter name holding =", equals, std::nullopt, kFilterNameUnsafe},
        {"a filter name that is not UTF-8", bytes, std::nullopt, kFilterNameUnsafe},
    };
    for (const Row& row : rows) {
        auto got = review(row.root, row.base);
        ASSERT_FALSE(got) << row.what;
        EXPECT_EQ(got.error().text, row.text) << row.what;
    }
    EXPECT_FALSE(fs::exists(marker)) << read(marker);
}

// A base comes from a file the user can edit: only a full commit id reaches Git.
TEST_F(GitReviewTest, MalformedBaseIsRefusedBeforeGitStarts) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "needs ORVANE_TEST_SYSTEM_ROOT";
    env.set("ORVANE_TEST_SYSTEM_ROOT", (temp / "root").string());
    // This git records any call at all, so the marker shows whether Git was started, whatever its
    // arguments.
    write(temp / "root/usr/bin/git", "#!/bin/sh\necho \"$*\" >> '" + marker.string() + "'\n");
    fs::permissions(temp / "root/usr/bin/git", fs::perms::owner_all);
    // In turn: one digit short, the right length with a non-hex letter, one digit over the longer
    // form, text Git would read as an option, and a name Git itself would resolve.
    for (const std::string& base : {std::string(39, 'a'), std::string(39, 'a') + "g", std::string(65, 'a'),
                                    std::string("--output=/tmp/x"), std::string("HEAD")}) {
        // The folder is not a repository either, yet the answer is about the base: its form is
        // checked first.
        auto got = review(temp.path(), base);
        ASSERT_FALSE(got) << base;
        EXPECT_EQ(got.error().text, kBadBaseCommit) << base;
    }
    EXPECT_FALSE(fs::exists(marker)) << read(marker);
}

}  // namespace
}  // namespace orvane::desktop::repo_tools
