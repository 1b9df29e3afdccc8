#include "workspace/outline/outline.hpp"

#include "platform/sha256.hpp"
#include "support/outline_test_util.hpp"
#include "support/test_project.hpp"
#include "workspace/outline/outline_cache.hpp"
#include "workspace/project_path.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orvane::workspace {

void PrintTo(const OutlineItem& item, std::ostream* out) { *out << item.line << " " << item.kind << " " << item.name; }

namespace {

namespace fs = std::filesystem;
using outline_test::Sqlite3;

const fs::path kSamples = fs::path(ORVANE_SOURCE_DIR) / "lib/workspace/outline/testdata";

// A project folder, and the profile folder inside the test's temporary HOME.
class OutlineFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("XDG_DATA_HOME", (files.temp() / "home/.local/share").string());
        project = files.open();
    }

    void write(const std::string& relative, std::string_view text) { files.write(relative, text); }

    // Sets the last-write time of a project file: seconds since 1970 with a fraction.
    void touch(const std::string& relative, const std::string& when) {
        platform::Command command{.program = "/usr/bin/touch",
                                  .args = {"-d", "@" + when, (files / relative).string()},
                                  .env = outline_test::tool_environment(files.temp()),
                                  .timeout = std::chrono::seconds(30)};
        auto result = platform::run_process(command);
        ASSERT_TRUE(result && result->exit.success());
    }

    std::string key_of(const std::string& relative, const std::string& mtime_ns) {
        const std::string bytes = files.read(relative);
        return platform::sha256_hex("1:" + project.path + "/" + to_native_path(relative) + ":" + mtime_ns + ":" +
                                    std::to_string(bytes.size()) + ":" + platform::sha256_hex(bytes));
    }

    fs::path db() const { return files.temp() / "home/.local/share/Orvane/cache.db"; }

    test::TestProject files;
    orvane::test::ScopedEnv env;
    ProjectRoot project;
};

std::vector<OutlineItem> expected_outline(const std::string& sample) {
    std::vector<OutlineItem> items;
    std::istringstream in(outline_test::read_file(kSamples / (sample + ".outline")));
    OutlineItem item;
    while (in >> item.line >> item.kind >> item.name)
        items.push_back(item);
    return items;
}

TEST_F(OutlineFileTest, OutlinesEveryLanguageAndCachesTheSpansUnderTheFileKey) {
    for (const char* sample : {"sample.go", "sample.js", "sample.py", "sample.rs", "sample.ts", "sample.tsx"}) {
        write(std::string("src/") + sample, outline_test::read_file(kSamples / sample));
        auto items = outline_file(project, std::string("src\\\\") + sample);
        ASSERT_TRUE(items) << sample << ": " << items.error().text;
        EXPECT_EQ(*items, expected_outline(sample)) << sample;
    }
    write("src/a.py", "class A:\n    def f(self):\n        pass\n");
    touch("src/a.py", "1700000000.123456789");
    ASSERT_TRUE(outline_file(project, "src/./a.py"));
    Sqlite3 sql(db());
    EXPECT_EQ(sql("SELECT spans FROM outlines WHERE file_key = '" + key_of("src/a.py", "1700000000123456789") + "';"),
              R"([{"start":6,"end":7,"line":1,"kind":"class"},{"start":17,"end":18,"line":2,"kind":"function"}])"
              "\n");
    EXPECT_EQ(sql("SELECT count(*) FROM outlines;"), "7\n");
}

TEST_F(OutlineFileTest, RefusalsComeFromTheFilterTheReadAndTheExtension) {
    write("Makefile", "all:\n");
    write(".rs", "fn a() {}\n");
    write("a.RS", "fn a() {}\n");
    write("notes.txt", "text\n");
    write("blob.bin", std::string("\x7f"
                                  "ELF\0\0",
                                  6));
    write("big.txt", std::string(262'145, 'a'));
    write("src/real.py", "def f(): pass\n");
    fs::create_symlink("real.py", files / "src/link.py");
    struct Case {
        const char* path;
        std::string_view error;
    };
    const Case cases[] = {
        {"../x.py", kPathClosed},
        {".env", kPathClosed},
        {"node_modules/x.js", kPathClosed},
        {"Makefile", kNoOutlineForExtension},
        {".rs", kNoOutlineForExtension},
        {"a.RS", kNoOutlineForExtension},
        {"notes.txt", kNoOutlineForExtension},
        {"blob.bin", kBinaryOrTooLarge},
        {"big.txt", kNotRegularFile},
        {"src/link.py", kNotRegularFile},
    };
    for (const Case& c : cases) {
        auto items = outline_file(project, c.path);
        ASSERT_FALSE(items) << c.path;
        EXPECT_EQ(items.error().text, c.error) << c.path;
    }
    auto missing = outline_file(project, "src/missing.py");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code, ENOENT);
}

TEST_F(OutlineFileTest, EmptyFileHasAnEmptyOutlineStoredAsAnEmptyArray) {
    write("empty.rs", "");
    EXPECT_EQ(outline_file(project, "empty.rs"), std::vector<OutlineItem>{});
    EXPECT_EQ(Sqlite3(db())("SELECT spans FROM outlines;"), "[]\n");
}

// A hit uses what the cache holds without parsing: an entry changed behind its back shows.
TEST_F(OutlineFileTest, HitUsesTheStoredSpansAndRenewsTheEntry) {
    write("m.py", "def alpha(): pass\ndef beta(): pass\n");
    touch("m.py", "1700000000");
    const std::string key = key_of("m.py", "1700000000000000000");
    ASSERT_TRUE(outline_file(project, "m.py"));
    Sqlite3 sql(db());
    sql("UPDATE outlines SET used_at = 1, spans = '[[22,26,2,\"type\"]]' WHERE file_key = '" + key + "';");
    EXPECT_EQ(outline_file(project, "m.py"), (std::vector<OutlineItem>{{"beta", 2, "type"}}));
    EXPECT_EQ(sql("SELECT used_at > 1 FROM outlines;"), "1\n");

    // Only the last-write time changes: a new key, a new parse, the old entry stays.
    touch("m.py", "1700000001");
    EXPECT_EQ(outline_file(project, "m.py"),
              (std::vector<OutlineItem>{{"alpha", 1, "function"}, {"beta", 2, "function"}}));
    EXPECT_EQ(sql("SELECT count(*) FROM outlines;"), "2\n");
    // The content changes: a new key again.
    write("m.py", "def gamma(): pass\n");
    EXPECT_EQ(outline_file(project, "m.py"), (std::vector<OutlineItem>{{"gamma", 1, "function"}}));
    EXPECT_EQ(sql("SELECT count(*) FROM outlines;"), "3\n");
}

TEST_F(OutlineFileTest, StoredEntriesThatDoNotFitTheTextAreDroppedOrReplaced) {
    write("u.py", "def größe(): pass\n");  // "größe" is bytes 4 to 11; ö and ß take two each
    touch("u.py", "1700000000");
    const std::string key = key_of("u.py", "1700000000000000000");
    ASSERT_TRUE(outline_file(project, "u.py"));
    Sqlite3 sql(db());
    sql("UPDATE outlines SET spans = '[[4,11,1,\"function\"],[4,7,1,\"cut\"],[7,4,1,\"reversed\"],"
        "[4,99,1,\"beyond\"],[0,3,1,\"def\"]]';");
    EXPECT_EQ(outline_file(project, "u.py"), (std::vector<OutlineItem>{{"größe", 1, "function"}, {"def", 1, "def"}}));

    for (const std::string& bad :
         std::vector<std::string>{"{\"not\":\"spans\"}", "[" + std::string(kMaxStoredSpansText, ' ') + "]"}) {
        sql("UPDATE outlines SET spans = '" + bad + "';");
        EXPECT_EQ(outline_file(project, "u.py"), (std::vector<OutlineItem>{{"größe", 1, "function"}}));
        EXPECT_EQ(sql("SELECT spans FROM outlines WHERE file_key = '" + key + "';"),
                  "[{\"start\":4,\"end\":11,\"line\":1,\"kind\":\"function\"}]\n");
    }
}

TEST_F(OutlineFileTest, OutlineIsReturnedWhateverBecomesOfTheCache) {
    write("c.go", "package c\nfunc Run() {}\n");
    const std::vector<OutlineItem> expected{{"Run", 2, "function"}};
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"no profile", [&] { env.set("XDG_DATA_HOME", std::nullopt).set("HOME", std::nullopt); }},
        {"a folder", [&] { fs::create_directories(db()); }},
        {"not a database", [&] { outline_test::write_file(db(), std::string(8192, '\x01')); }},
    };
    for (const Case& c : cases) {
        orvane::test::ScopedEnv restore;
        restore.set("HOME", std::getenv("HOME")).set("XDG_DATA_HOME", std::getenv("XDG_DATA_HOME"));
        fs::create_directories(db().parent_path());
        fs::remove_all(db());
        c.make();
        const std::string before = fs::is_regular_file(db()) ? outline_test::read_file(db()) : "";
        EXPECT_EQ(outline_file(project, "c.go"), expected) << c.what;
        EXPECT_EQ(outline_file(project, "c.go"), expected) << c.what;
        EXPECT_EQ(fs::is_regular_file(db()) ? outline_test::read_file(db()) : "", before) << c.what;
    }
    fs::remove_all(db());
    ASSERT_TRUE(outline_file(project, "c.go"));
    auto holder = outline_test::hold_sqlite_lock(db(), "EXCLUSIVE");
    EXPECT_EQ(outline_file(project, "c.go"), expected);
}

TEST_F(OutlineFileTest, LastWriteTimeBefore1970IsAnError) {
    write("old.py", "def f(): pass\n");
    touch("old.py", "-100");
    auto items = outline_file(project, "old.py");
    ASSERT_FALSE(items);
    EXPECT_FALSE(items.error().text.empty());
}

}  // namespace
}  // namespace orvane::workspace
