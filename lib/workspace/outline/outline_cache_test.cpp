#include "workspace/outline/outline_cache.hpp"

#include "support/outline_test_util.hpp"
#include "support/sqlite_probe.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;
using outline_test::Sqlite3;
using outline_test::TempFolder;

const std::vector<Span> kSpans{{4, 8, 1, "function"}, {20, 25, 3, "class"}};
const std::string kSpansJson =
    R"([{"start":4,"end":8,"line":1,"kind":"function"},{"start":20,"end":25,"line":3,"kind":"class"}])";

class OutlineCacheTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path db = temp.path() / "cache.db";
    Sqlite3 sql{db};
};

TEST_F(OutlineCacheTest, CreatesTheTableAndStoresCompactSpans) {
    {
        auto cache = OutlineCache::open(db);
        ASSERT_TRUE(cache);
        cache->store("k1", kSpans);
        cache->store("empty", {});
    }
    EXPECT_EQ(sql("SELECT sql FROM sqlite_master ORDER BY name;"),
              "CREATE TABLE outlines (file_key TEXT PRIMARY KEY, spans TEXT NOT NULL, "
              "used_at INTEGER NOT NULL DEFAULT (unixepoch()))\n"
              "CREATE INDEX outlines_last_used ON outlines (used_at)\n\n");
    EXPECT_EQ(sql("SELECT file_key, spans FROM outlines ORDER BY file_key;"), "empty|[]\nk1|" + kSpansJson + "\n");
    EXPECT_EQ(sql("SELECT used_at >= unixepoch() - 60 FROM outlines WHERE file_key = 'k1';"), "1\n");
}

TEST_F(OutlineCacheTest, HitReturnsTheSpansAndRenewsUsedAt) {
    OutlineCache::open(db)->store("k1", kSpans);
    sql("UPDATE outlines SET used_at = 1;");
    EXPECT_EQ(OutlineCache::open(db)->lookup("k1"), kSpans);
    EXPECT_EQ(sql("SELECT used_at > 1 FROM outlines;"), "1\n");
    EXPECT_EQ(OutlineCache::open(db)->lookup("k2"), std::nullopt);
}

// The renewal of used_at only orders eviction: it is committed without a flush, while a
// store is flushed to disk.
TEST_F(OutlineCacheTest, HitsAreNotFlushedButStoresAre) {
    outline_test::SqliteProbe::install();
    auto& syncs = outline_test::SqliteProbe::syncs;
    syncs = 0;
    OutlineCache::open(db)->store("k1", kSpans);
    EXPECT_GT(syncs, 0);
    sql("UPDATE outlines SET used_at = 1;");

    syncs = 0;
    EXPECT_EQ(OutlineCache::open(db)->lookup("k1"), kSpans);
    EXPECT_EQ(syncs, 0);
    EXPECT_EQ(sql("SELECT used_at > 1 FROM outlines;"), "1\n");

    // A stored entry that does not read back is replaced through the same connection, also
    // once the connection has moved to another owner: that store is flushed again.
    sql("UPDATE outlines SET spans = '[{' WHERE file_key = 'k1';");
    auto cache = OutlineCache::open(db);
    EXPECT_EQ(cache->lookup("k1"), std::nullopt);
    OutlineCache moved = std::move(*cache);
    syncs = 0;
    moved.store("k1", kSpans);
    EXPECT_GT(syncs, 0);
    EXPECT_EQ(moved.lookup("k1"), kSpans);
}

// A process killed halfway through writing the renewal into the database file leaves a hot
// journal; the next connection rolls it back, and every entry is still there and answers.
TEST_F(OutlineCacheTest, KilledMidRenewalTheCacheStillOpensAndAnswers) {
    {
        auto cache = OutlineCache::open(db);
        cache->store("k1", kSpans);
        cache->store("k2", {});
    }
    sql("UPDATE outlines SET used_at = 7;");
    EXPECT_EXIT(
        {
            outline_test::SqliteProbe::install();
            outline_test::SqliteProbe::kill_on_db_write = true;
            OutlineCache::open(db)->lookup("k1");
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(fs::exists(temp.path() / "cache.db-journal"));

    auto cache = OutlineCache::open(db);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->lookup("k1"), kSpans);
    EXPECT_EQ(cache->lookup("k2"), std::vector<Span>{});
    cache.reset();
    EXPECT_EQ(sql("PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(sql("SELECT count(*) FROM outlines;"), "2\n");
}

TEST_F(OutlineCacheTest, EntriesThatDoNotReadBackAreMisses) {
    OutlineCache::open(db);  // creates the table
    const std::string long_valid = "[" + std::string(kMaxStoredSpansText - 2, ' ') + "]";
    sql("INSERT INTO outlines (file_key, spans) VALUES "
        "('fits', '" +
        long_valid +
        "'), "
        "('too_long', '" +
        long_valid +
        " '), "
        "('blob', X'5B5D'), "
        "('not_json', '[{'), "
        "('arrays', '[[1,2,3,\"type\"]]');");
    auto cache = OutlineCache::open(db);
    EXPECT_EQ(cache->lookup("fits"), std::vector<Span>{});
    EXPECT_EQ(cache->lookup("too_long"), std::nullopt);
    EXPECT_EQ(cache->lookup("blob"), std::nullopt);
    EXPECT_EQ(cache->lookup("not_json"), std::nullopt);
    EXPECT_EQ(cache->lookup("arrays"), (std::vector<Span>{{1, 2, 3, "type"}}));
}

TEST(SpansJson, ReadsObjectsAndFourElementArraysOnly) {
    struct Case {
        const char* text;
        std::optional<std::vector<Span>> spans;
    };
    const Case cases[] = {
        {"[]", std::vector<Span>{}},
        {R"([{"kind":"enum","line":2,"end":5,"start":1,"extra":[1]}])", std::vector<Span>{{1, 5, 2, "enum"}}},
        {R"([[0,18446744073709551615,1,"made-up"]])", std::vector<Span>{{0, 18446744073709551615u, 1, "made-up"}}},
        {R"({"start":1})", std::nullopt},
        {R"([{"start":1,"end":2,"line":3}])", std::nullopt},
        {R"([{"start":1,"start":1,"end":2,"line":3,"kind":"type"}])", std::nullopt},
        {R"([{"start":-1,"end":2,"line":3,"kind":"type"}])", std::nullopt},
        {R"([{"start":1.5,"end":2,"line":3,"kind":"type"}])", std::nullopt},
        {R"([{"start":"1","end":2,"line":3,"kind":"type"}])", std::nullopt},
        {R"([{"start":1,"end":2,"line":3,"kind":7}])", std::nullopt},
        {R"([[1,2,3]])", std::nullopt},
        {R"([[1,2,3,"type",5]])", std::nullopt},
        {R"([[18446744073709551616,2,3,"type"]])", std::nullopt},
        {R"([1])", std::nullopt},
        {"[] x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spans_from_json(c.text), c.spans) << c.text;
    EXPECT_EQ(spans_from_json(spans_to_json(kSpans)), kSpans);
    EXPECT_EQ(spans_to_json(kSpans), kSpansJson);
}

TEST_F(OutlineCacheTest, UnusableDatabaseIsLeftAsItIs) {
    const fs::path target = temp.path() / "real.db";
    Sqlite3{target}("CREATE TABLE outlines (file_key TEXT PRIMARY KEY, spans TEXT NOT NULL, used_at INTEGER);");
    const std::string target_bytes = outline_test::read_file(target);

    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"not a database", [&] { outline_test::write_file(db, std::string(4096, 'x')); }},
        {"a folder", [&] { fs::create_directory(db); }},
        {"a symbolic link", [&] { fs::create_symlink(target, db); }},
    };
    for (const Case& c : cases) {
        fs::remove_all(db);
        c.make();
        const std::string before = fs::is_regular_file(db) ? outline_test::read_file(db) : "";
        EXPECT_FALSE(OutlineCache::open(db)) << c.what;
        EXPECT_EQ(fs::is_regular_file(db) ? outline_test::read_file(db) : "", before) << c.what;
        EXPECT_EQ(outline_test::read_file(target), target_bytes) << c.what;
    }
}

// Another process holds the database: with a write lock reads still work but the renewal
// of used_at cannot happen, so the entry is not used; with an exclusive lock nothing can
// be read. Either way the caller waits only the busy timeout and nothing changes.
TEST_F(OutlineCacheTest, DatabaseLockedByAnotherProcessCountsAsMiss) {
    OutlineCache::open(db)->store("k1", kSpans);
    const std::string before = sql("SELECT file_key, spans, used_at FROM outlines;");
    for (const char* mode : {"IMMEDIATE", "EXCLUSIVE"}) {
        auto holder = outline_test::hold_sqlite_lock(db, mode);
        auto cache = OutlineCache::open(db);
        if (cache) {
            EXPECT_EQ(cache->lookup("k1"), std::nullopt) << mode;
            cache->store("k2", kSpans);
        }
        holder.release();
        EXPECT_EQ(sql("SELECT file_key, spans, used_at FROM outlines;"), before) << mode;
    }
}

// The eviction threshold is measured in pages that hold data: rows deleted by an eviction
// leave free pages, and counting those would evict again before every later store.
TEST_F(OutlineCacheTest, EvictsLeastRecentlyUsedOnlyWhileTheFileIsFull) {
    // Small pages so that the threshold is reached with a few megabytes.
    sql("PRAGMA page_size = 512; VACUUM;");
    OutlineCache::open(db);
    sql("INSERT INTO outlines (file_key, spans, used_at) "
        "SELECT printf('old%05d', value), printf('%.*c', 20000, 'x'), value "
        "FROM generate_series(1, 1200);");
    const long long used =
        std::stoll(sql("SELECT page_count - freelist_count "
                       "FROM pragma_page_count, pragma_freelist_count;"));
    ASSERT_GE(used, kCacheEvictionPages);

    OutlineCache::open(db)->store("new1", kSpans);
    EXPECT_EQ(sql("SELECT count(*), min(file_key) FROM outlines WHERE file_key LIKE 'old%';"), "1072|old00129\n");
    EXPECT_EQ(sql("SELECT count(*) FROM outlines WHERE file_key = 'new1';"), "1\n");

    OutlineCache::open(db)->store("new2", kSpans);
    EXPECT_EQ(sql("SELECT count(*) FROM outlines;"), "1074\n");
}

}  // namespace
}  // namespace orvane::workspace
