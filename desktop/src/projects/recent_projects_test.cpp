/*
 * Checks the recent-project list against real files in a temporary folder, and the label on plain
 * strings. The fixture writes and reads raw bytes itself, so load and save are each compared with
 * exact file contents and not just with one another. The tests cover what a load refuses or drops,
 * what a save leaves on disk after success and after a refusal, and how the environment decides
 * the folder.
 */
#include "desktop/src/projects/recent_projects.hpp"

#include "core/product.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace orvane::desktop::projects {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

class RecentProjects : public ::testing::Test {
protected:
    void put(std::string_view bytes) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // A missing file reads as an empty string, so a comparison with "" cannot tell it from an
    // empty file.
    std::string stored() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::string error_of(const auto& result) { return result ? "ok" : result.error().text; }

    test::TempFolder temp_{"orvane-recent-"};
    // The same place that recent_projects_path gives when XDG_DATA_HOME is the "data" folder; the
    // last fixture test relies on this.
    fs::path file_ = temp_ / "data" / std::string(product::kAppId) / std::string(kRecentFileName);
};

// A JSON list of one absolute path that is exactly `size` bytes long.
std::string list_of_size(std::size_t size) { return "[\"/" + std::string(size - 5, 'a') + "\"]"; }

TEST_F(RecentProjects, LoadsOnlyAWholeArrayOfStringsWithinTheLimit) {
    std::string fifteen = "[";
    for (int i = 0; i < 15; ++i)
        fifteen += (i ? ",\"/p" : "\"/p") + std::to_string(i) + "\"";
    fifteen += "]";
    struct Row {
        const char* name;
        std::string file;
        std::optional<Paths> paths;
    };
    // The limit row holds one path of 65,532 bytes: a slash and 65,531 letters, with 4 bytes of
    // brackets and quotes around it. A wrong JSON shape fails the whole load, while a string that
    // is merely not an absolute path is dropped alone. "/b/" keeps its trailing slash, as a load
    // does not normalise.
    const Row rows[] = {
        {"at the limit", list_of_size(kMaxRecentBytes), Paths{"/" + std::string(kMaxRecentBytes - 5, 'a')}},
        {"one byte over", list_of_size(kMaxRecentBytes + 1), std::nullopt},
        {"empty file", "", std::nullopt},
        {"an object", "{}", std::nullopt},
        {"a number among strings", "[\"/a\",1]", std::nullopt},
        {"trailing text", "[\"/a\"] x", std::nullopt},
        {"relative and foreign entries dropped", " [\"rel\",\"/a\",\"C:\\\\x\",\"\",\"/b/\"] ", Paths{"/a", "/b/"}},
        {"fifteen keep twelve", fifteen,
         Paths{"/p0", "/p1", "/p2", "/p3", "/p4", "/p5", "/p6", "/p7", "/p8", "/p9", "/p10", "/p11"}},
    };
    for (const auto& row : rows) {
        put(row.file);
        // On an unexpected failure value_or puts the error text in the compared list, so the
        // report shows the reason.
        auto loaded = load_recent_projects(file_);
        if (row.paths)
            EXPECT_EQ(loaded.value_or(Paths{"failed: " + error_of(loaded)}), *row.paths) << row.name;
        else
            EXPECT_FALSE(loaded) << row.name;
        EXPECT_EQ(stored(), row.file) << row.name;  // a load never writes
    }
    put(list_of_size(kMaxRecentBytes + 1));
    EXPECT_EQ(error_of(load_recent_projects(file_)), kRecentTooLarge);
    // An empty file is an error, but once the file is removed the same call answers an empty list.
    put("");
    EXPECT_NE(error_of(load_recent_projects(file_)), "ok");
    fs::remove(file_);
    EXPECT_EQ(load_recent_projects(file_).value(), Paths{});
}

TEST_F(RecentProjects, SavesCompactPrivateFilesAndKeepsTheOldOneOnFailure) {
    // "/home//u/b/" counts as the same root as "/home/u/b", so the two become one entry in front.
    // The data folder does not exist yet, so the save has to create it as well.
    ASSERT_TRUE(remember_project("/home/u/b", file_, {"/home/u/a", "/home//u/b/", "/x"}));
    EXPECT_EQ(stored(), R"(["/home/u/b","/home/u/a","/x"])");  // moved to the front once
    EXPECT_EQ(fs::status(file_.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A copy that something else left readable by everyone becomes private again.
    fs::permissions(file_, fs::perms(0644));
    ASSERT_TRUE(remember_project("/home/u/b", file_, {"/home/u/a"}));
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(forget_project("/nowhere", file_, {"/a\\b", "/q\"uote"}));
    EXPECT_EQ(stored(), R"(["/a\\b","/q\"uote"])");  // nothing listed, still rewritten
    // The trailing slash does not matter, but the backslash is an ordinary character of the name:
    // "/a\b" goes and "/a/b" stays.
    ASSERT_TRUE(forget_project("/a\\b/", file_, {"/a\\b", "/a/b"}));
    EXPECT_EQ(stored(), R"(["/a/b"])");

    Paths twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back("/p" + std::to_string(i));
    // The new root and the twelve make 13, so "/p11" falls off and "/p10" is last.
    ASSERT_TRUE(remember_project("/new", file_, twelve));
    EXPECT_EQ(load_recent_projects(file_)->size(), 12u);
    EXPECT_EQ(load_recent_projects(file_)->back(), "/p10");

    // The three refusals below must leave these bytes as they are: bad UTF-8, a text above the
    // limit, and a bare file name without a parent folder.
    const std::string before = stored();
    EXPECT_EQ(error_of(remember_project("/bad\xff", file_, {})), "path contains invalid UTF-8 characters");
    EXPECT_EQ(error_of(save_recent_projects(file_, {"/" + std::string(kMaxRecentBytes, 'a')})), kRecentTooLarge);
    EXPECT_EQ(error_of(save_recent_projects("recent-projects.json", {})), kNoSettingsFolder);
    EXPECT_EQ(stored(), before);

    // A folder where the file goes: the system's refusal, and no temporary file stays.
    const fs::path blocked = temp_ / "blocked" / std::string(kRecentFileName);
    fs::create_directories(blocked);
    EXPECT_NE(error_of(save_recent_projects(blocked, {"/a"})), "ok");
    // The one entry is the blocking folder itself; a temporary file left behind would make two.
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(RecentProjects, LivesInTheApplicationsDataFolder) {
    test::ScopedEnv env;
    env.set("HOME", (temp_ / "home").string()).set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(recent_projects_path().value(),
              temp_ / "home" / ".local" / "share" / "example.orvane.veltra" / "recent-projects.json");
    env.set("XDG_DATA_HOME", (temp_ / "data").string());
    EXPECT_EQ(recent_projects_path().value(), file_);
    // A relative XDG_DATA_HOME does not count, and without HOME there is nothing to fall back on.
    env.set("XDG_DATA_HOME", "relative").set("HOME", std::nullopt);
    EXPECT_FALSE(recent_projects_path());
}

TEST(ProjectLabel, IsTheFoldersOwnName) {
    struct Row {
        const char* path;
        const char* label;
    };
    // Trailing "/" and "/." are ignored, and a path without a name of its own is its own label.
    // Valid UTF-8 passes unchanged, while the lone byte FF becomes the three bytes of U+FFFD.
    const Row rows[] = {
        {"/home/u/site", "site"},
        {"/home/u/site/", "site"},
        {"/home/u/site/.", "site"},
        {"/", "/"},
        {"/home/..", "/home/.."},
        {"/home/caf\xc3\xa9", "caf\xc3\xa9"},
        {"/home/bad\xff", "bad\xef\xbf\xbd"},
        {"/home/a\\b", "a\\b"},
    };
    for (const auto& row : rows) {
        auto [path, label] = project_label(row.path);
        EXPECT_EQ(path, row.path);
        EXPECT_EQ(label, row.label) << row.path;
    }
}

}  // namespace
}  // namespace orvane::desktop::projects
