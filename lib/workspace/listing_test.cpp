#include "workspace/listing.hpp"

#include "platform/sha256.hpp"
#include "support/memory_drafts.hpp"
#include "support/test_project.hpp"
#include "support/unprivileged.hpp"
#include "workspace/edits.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cerrno>
#include <set>
#include <thread>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<std::string> list(const ProjectRoot& root, std::size_t limit = kMaxListing) {
    auto listed = list_project_files(root, limit);
    EXPECT_TRUE(listed) << listed.error().text;
    return listed ? *listed : std::vector<std::string>{};
}

TEST(ListProjectFiles, LeavesOutHiddenBlockedLinkedAndIgnoredEntries) {
    test::TestProject project;
    for (auto path :
         {"src/main.c", "src/deep/er/x.c", "node_modules/a/index.js", "target/debug/app", "vendor/lib.go",
          "a/b/Vendor/c.txt", ".env.local", "server.key", "conf/.ENV", ".github/workflows/ci.yml", "src/.hidden.c",
          ".orvane/cache.db", "a/b/c/id_rsa", "build/out.o", "keep/build.txt", "notes:x.txt", "back\\slash.txt"})
        project.write(path, "x");
    project.write(".gitignore", "build/\n");  // a plain folder, not a repository
    fs::create_symlink("src/main.c", project / "link.c");
    fs::create_directory_symlink("src", project / "linked_dir");
    auto root = project.open();
    EXPECT_THAT(list(root), UnorderedElementsAre("src/main.c", "src/deep/er/x.c", "keep/build.txt"));
}

TEST(ListProjectFiles, SeveralListingsOfOneProjectAtOnce) {
    test::TestProject project;
    std::set<std::string> all;
    for (int i = 0; i < 300; ++i) {
        const auto path = "d" + std::to_string(i % 5) + "/f" + std::to_string(i);
        project.write(path, "x");
        all.insert(path);
    }
    auto root = project.open();
    std::vector<std::set<std::string>> seen(4);
    {
        std::vector<std::jthread> threads;
        for (auto& result : seen)
            threads.emplace_back([&] {
                for (int round = 0; round < 5; ++round) {
                    auto listed = list_project_files(root, kMaxListing);
                    result = listed ? std::set<std::string>(listed->begin(), listed->end())
                                    : std::set<std::string>{listed.error().text};
                    if (result != all)
                        return;
                }
            });
    }
    for (const auto& result : seen)
        EXPECT_EQ(result, all);
}

TEST(ListProjectFiles, ClampsTheLimit) {
    test::TestProject project;
    for (int i = 0; i < 3; ++i)
        project.write("f" + std::to_string(i), "x");
    auto root = project.open();
    EXPECT_EQ(list(root, 0).size(), 1u);
    EXPECT_EQ(list(root, 2).size(), 2u);
    EXPECT_EQ(list(root, 50'000).size(), 3u);
}

TEST(ListProjectFiles, ListsAtMostTenThousandFiles) {
    test::TestProject project;
    fs::create_directories(project / "many");
    for (int i = 0; i < 10'050; ++i)
        std::ofstream(project / "many" / std::to_string(i));
    auto root = project.open();
    EXPECT_EQ(list(root, 50'000).size(), kMaxListing);
}

TEST(ListProjectFiles, StopsAfterAHundredThousandItems) {
    auto in_memory = test::temp_in_memory();
    test::TestProject project;
    // 100,000 empty folders, then files in a folder the walk reaches only after them.
    for (int i = 0; i < 100; ++i) {
        const auto group = project / "empty" / std::to_string(i);
        fs::create_directories(group);
        for (int j = 0; j < 1000; ++j)
            fs::create_directory(group / std::to_string(j));
    }
    auto root = project.open();
    EXPECT_THAT(list(root), IsEmpty());
}

TEST(ListProjectFiles, AnUnreadableFolderFailsTheListing) {
    const char* shared = std::getenv("ORVANE_WS_PROJECT");
    std::optional<test::TestProject> project;
    if (!shared) {
        project.emplace();
        project->write("open/a.txt", "a");
        std::string many;
        for (int i = 0; i < 200; ++i)
            many += "a\n";
        project->write("open/many.txt", many);  // more hits than a search gives, in one file
        project->write("closed/b.txt", "b");
        fs::permissions(project->dir() / "closed", fs::perms(0700));
        if (test::running_as_root()) {
            EXPECT_TRUE(test::rerun_unprivileged({{"ORVANE_WS_PROJECT", project->dir().string()}}));
            return;
        }
        fs::permissions(project->dir() / "closed", fs::perms(0));
    }
    auto root = open_project(shared ? shared : project->dir().string());
    ASSERT_TRUE(root);
    auto listed = list_project_files(*root, 100);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().os_code, EACCES);
    EXPECT_TRUE(listed.error().text.starts_with("closed: ")) << listed.error().text;
    auto found = search_project(*root, "a");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text, listed.error().text);
    if (!shared)
        fs::permissions(project->dir() / "closed", fs::perms(0700));
}

TEST(ListProjectFiles, DraftsComeFirstAndOnlyOnce) {
    test::TestProject project;
    project.write("a.txt", "a");
    project.write("dir/b.txt", "b");
    auto store = std::make_shared<test::MemoryDrafts>();
    auto drafted = project.open().with_drafts(store);
    ASSERT_TRUE(drafted);
    ASSERT_TRUE(stage_replace(*drafted, "dir\\b.txt", platform::sha256_hex("b"), "b", "b2"));
    ASSERT_TRUE(create_project_file(*drafted, "new.txt", "needle in a draft"));
    EXPECT_THAT(list(*drafted), ElementsAre("dir\\b.txt", "new.txt", "a.txt"));
    EXPECT_THAT(list(*drafted, 1), ElementsAre("dir\\b.txt"));
    auto hits = search_project(*drafted, "needle");
    ASSERT_TRUE(hits);
    EXPECT_THAT(*hits, ElementsAre(SearchHit{"new.txt", 1, "needle in a draft"}));
}

class SearchProject : public ::testing::Test {
protected:
    std::vector<SearchHit> search(std::string_view query) {
        auto hits = search_project(root_, query);
        EXPECT_TRUE(hits) << hits.error().text;
        return hits ? *hits : std::vector<SearchHit>{};
    }

    test::TestProject project_;
    ProjectRoot root_;
};

TEST_F(SearchProject, RefusesEmptyBlankAndLongQueries) {
    root_ = project_.open();
    for (std::string query :
         {std::string(), std::string("   "), std::string(" \t\n"), std::string("\xE2\x80\x83"), std::string(257, 'a')})
        EXPECT_EQ(test::error_text(search_project(root_, query)), kBadQuery) << query.size();
    EXPECT_TRUE(search_project(root_, std::string(256, 'a')));
}

TEST_F(SearchProject, MatchesBytesExactlyLineByLine) {
    project_.write("a.txt", "Alpha beta\r\n alpha\r\nalphabet\nlast alpha");
    root_ = project_.open();
    EXPECT_THAT(search("alpha"), ElementsAre(SearchHit{"a.txt", 2, " alpha"}, SearchHit{"a.txt", 3, "alphabet"},
                                             SearchHit{"a.txt", 4, "last alpha"}));
    EXPECT_THAT(search(" alpha"), ElementsAre(SearchHit{"a.txt", 2, " alpha"}, SearchHit{"a.txt", 4, "last alpha"}));
    EXPECT_THAT(search("Alpha"), ElementsAre(SearchHit{"a.txt", 1, "Alpha beta"}));
    EXPECT_THAT(search("beta\r"), IsEmpty());
}

TEST_F(SearchProject, KeepsTheFirstFiveHundredCharacters) {
    std::string line;
    for (int i = 0; i < 2000; ++i)
        line += "ж";
    project_.write("long.txt", line + "needle\n");
    root_ = project_.open();
    auto hits = search("needle");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].text, line.substr(0, 1000));  // 500 two-byte letters
}

TEST_F(SearchProject, StopsAtAHundredAndFiftyHits) {
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "hit " + std::to_string(i) + "\n";
    project_.write("one.txt", many);
    project_.write("two.txt", many);
    root_ = project_.open();
    const auto first = list(root_).front();
    auto hits = search("hit");
    ASSERT_EQ(hits.size(), kMaxSearchHits);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].path, first);
        EXPECT_EQ(hits[i].line, i + 1);
    }
}

TEST_F(SearchProject, PassesOverFilesThatAreNotPlainText) {
    project_.write("secret.txt", "needle\ntoken = AKIAIOSFODNN7EXAMPLE\n");
    project_.write("binary.bin", std::string("needle\0", 7));
    project_.write("big.txt", "needle\n" + std::string(300 * 1024, 'x'));
    project_.write("latin1.txt", "needle caf\xE9\n");
    project_.write("ok.txt", "needle\n");
    root_ = project_.open();
    EXPECT_THAT(search("needle"), ElementsAre(SearchHit{"ok.txt", 1, "needle"}));
}

TEST_F(SearchProject, GivesTheSequentialAnswerWhateverTheThreads) {
    // Many files, hits scattered among them: the answer must be in listing order.
    for (int i = 0; i < 400; ++i) {
        std::string text;
        for (int line = 0; line < 40; ++line)
            text += (i * 7 + line) % 97 == 0 ? "a needle here\n" : "plain line\n";
        project_.write("d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", text);
    }
    root_ = project_.open();
    std::vector<SearchHit> expected;
    for (const auto& path : list(root_)) {
        auto file = read_project_file(root_, path);
        ASSERT_TRUE(file);
        std::size_t number = 0;
        std::istringstream lines(file->text);
        for (std::string line; std::getline(lines, line);) {
            ++number;
            if (line.find("needle") != std::string::npos && expected.size() < kMaxSearchHits)
                expected.push_back({path, number, line});
        }
    }
    ASSERT_GT(expected.size(), 100u);
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(search("needle"), expected);
}

}  // namespace
}  // namespace orvane::workspace
