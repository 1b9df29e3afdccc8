/*
 * Runs workspace edits, reads, listings and searches on a project copy that carries a draft store,
 * and checks that the results land in the store and not on disk. The fixture opens one small
 * project and attaches a store to a copy, so a test can compare the run's view with the
 * original's. The first test takes one run from its first edit to the handover of its drafts; the
 * second covers separate stores and one whose holder threw.
 */
#include "desktop/src/projects/review_drafts.hpp"

#include "platform/sha256.hpp"
#include "support/temp_folder.hpp"
#include "workspace/edits.hpp"
#include "workspace/listing.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace orvane::desktop::projects {
namespace {

namespace fs = std::filesystem;
using workspace::kMaxFileBytes;

class ReviewDrafts : public ::testing::Test {
protected:
    static std::string error_of(const auto& result) { return result ? "ok" : result.error().text; }

    test::TempFolder temp_{"orvane-drafts-"};
    // Members are initialised in the order they are declared: the folder and its files must exist
    // before project_ opens them, and project_ before run_ is made from it.
    fs::path dir_ = [this] {
        fs::create_directories(temp_ / "p" / "src");
        std::ofstream(temp_ / "p" / "src" / "a.txt") << "one two\n";
        std::ofstream(temp_ / "p" / "big.txt") << "ab";
        return temp_ / "p";
    }();
    workspace::ProjectRoot project_ = *workspace::open_project(dir_.string());
    workspace::ProjectRoot run_ = *attach_draft_store(project_);
};

// One run's operations in order, each with what it answers; the project's files never change.
TEST_F(ReviewDrafts, ARunsEditsBecomeDraftsAndTheFilesStay) {
    const std::string disk = platform::sha256_hex("one two\n");
    // Two bytes short of the limit, for big.txt, which holds "ab". Replacing "a" with fill and
    // "xx" gives the limit plus the remaining "b", one byte too many; with a single "x" the result
    // is exactly the limit.
    const std::string fill(kMaxFileBytes - 2, 'x');
    struct Step {
        const char* name;
        std::function<std::string()> act;
        std::string outcome;
    };
    // The steps build on each other through run_, so their order matters. The second one still
    // names the hash of the disk text and is refused, because the first has already made a draft
    // with other text.
    const Step steps[] = {
        {"replace", [&] { return error_of(workspace::stage_replace(run_, "src/a.txt", disk, "one", "1")); }, "ok"},
        {"a second replace must name the draft's version",
         [&] { return error_of(workspace::stage_replace(run_, "src\\a.txt", disk, "two", "2")); },
         "Файл изменился. Откройте сравнение заново"},
        {"another spelling updates the same draft",
         [&] {
             // "1 two\n" is the draft's text after the first replace, so this hash matches. The
             // backslash spelling reaches the same draft, which is later found under "src/a.txt"
             // alone.
             return error_of(workspace::stage_replace(run_, "src\\a.txt", platform::sha256_hex("1 two\n"), "two", "2"));
         },
         "ok"},
        {"create", [&] { return error_of(workspace::create_project_file(run_, "src/new.txt", "needle\n")); }, "ok"},
        {"create over a draft", [&] { return error_of(workspace::create_project_file(run_, "src//new.txt", "x")); },
         "Такой черновик уже существует"},
        {"create over a replaced file's draft",
         [&] { return error_of(workspace::create_project_file(run_, "src/a.txt", "x")); },
         "Такой черновик уже существует"},
        {"create in a missing folder",
         [&] { return error_of(workspace::create_project_file(run_, "none/x.txt", "x")); },
         "No such file or directory (os error 2)"},
        {"replace of a file that is nowhere",
         [&] { return error_of(workspace::stage_replace(run_, "gone.txt", disk, "a", "b")); },
         "No such file or directory (os error 2)"},
        {"one byte over the text limit",
         [&] {
             return error_of(workspace::stage_replace(run_, "big.txt", platform::sha256_hex("ab"), "a", fill + "xx"));
         },
         "Файл превышает допустимый размер текста"},
        {"exactly the text limit",
         [&] {
             return error_of(workspace::stage_replace(run_, "big.txt", platform::sha256_hex("ab"), "a", fill + "x"));
         },
         "ok"},
        {"the drafts are read", [&] { return workspace::read_draft_aware_file(run_, "src/new.txt")->text; },
         "needle\n"},
        {"and listed first",
         [&] {
             // The three drafts come in path order, big.txt, src/a.txt, src/new.txt, although
             // big.txt was drafted last. Positions 0 and 2 are compared.
             return workspace::list_project_files(run_, 3)->front() + " " +
                    (*workspace::list_project_files(run_, 3))[2];
         },
         "big.txt src/new.txt"},
        {"and searched", [&] { return workspace::search_project(run_, "needle")->front().path; }, "src/new.txt"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(step.act(), step.outcome) << step.name;

    auto drafts = take_drafts(run_);
    ASSERT_TRUE(drafts);
    // The refused steps left nothing behind: only src/a.txt, src/new.txt and big.txt have a draft.
    ASSERT_EQ(drafts->size(), 3u);
    const auto& edited = drafts->at("src/a.txt");
    EXPECT_EQ(edited.text, "1 2\n");
    EXPECT_EQ(edited.original->text, "one two\n");  // the disk text before the first replace
    EXPECT_EQ(edited.original->hash, disk);
    // A created file has no original, which tells it from a replaced one.
    EXPECT_FALSE(drafts->at("src/new.txt").original);
    EXPECT_TRUE(take_drafts(run_)->empty());      // moved out
    EXPECT_TRUE(take_drafts(project_)->empty());  // no store at all
    EXPECT_FALSE(project_.drafts);
    EXPECT_FALSE(fs::exists(dir_ / "src" / "new.txt"));
    std::ifstream in(dir_ / "src" / "a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one two\n");
}

TEST_F(ReviewDrafts, EachRunHasItsOwnStoreAndABrokenOneRefusesEverything) {
    // run_ already carries a store, so this shows that attaching replaces it in the copy and does
    // not share it.
    auto second = attach_draft_store(run_);
    ASSERT_TRUE(second);
    EXPECT_NE(second->drafts, run_.drafts);
    ASSERT_TRUE(workspace::create_project_file(run_, "x.txt", "x"));
    EXPECT_TRUE(second->drafts->draft_paths(10)->empty());

    // A holder that fails while it holds the lock leaves the store broken.
    EXPECT_THROW((void)run_.drafts->stage("x.txt",
                                          [](const std::string*) -> Result<workspace::StagedText> {
                                              // The callback runs while the store's lock is held.
                                              // The exception reaches the caller, and the store
                                              // then counts as broken for good.
                                              throw std::runtime_error("failed holder");
                                          }),
                 std::runtime_error);
    EXPECT_EQ(error_of(workspace::read_draft_aware_file(run_, "x.txt")), workspace::kDraftsBusy);
    EXPECT_EQ(error_of(workspace::list_project_files(run_, 10)), workspace::kDraftsBusy);
    EXPECT_EQ(error_of(take_drafts(run_)), workspace::kDraftsBusy);
    // The damage stays with one store; the second run goes on working.
    EXPECT_TRUE(second->drafts->draft_paths(10));
}

}  // namespace
}  // namespace orvane::desktop::projects
