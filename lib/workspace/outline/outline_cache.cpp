// SQLite notes: every call opens its own connection, so the page cap and the busy timeout
// are connection settings set again each time. Statements run one by one, each its own
// transaction (the schema's together in one); another process holding the file locked makes
// a statement fail after the busy timeout, which counts as a miss or as no store. Rows
// deleted by an eviction leave free pages in the file (the file never shrinks by itself), so
// the fill level is the page count less the free-list count, not the page count alone.
//
// Every hit writes: it renews `used_at`, in the same statement that reads the entry (each
// statement on its own took the file's locks and looked for a hot journal again, about 8
// system calls). The renewal only orders eviction, so it commits with synchronous=OFF: no
// fsync, the rollback journal still written. A process killed mid-renewal leaves a hot
// journal that the next connection rolls back, so it can lose the renewal, never a stored
// outline. Stores keep the durable default: a hit writes nothing after its renewal, so the
// flushes are turned off before the renewal and turned back on only before a store, which
// never runs without them. (Durable, a hit cost about 24 ms on the shared VM, almost all of
// it two fsyncs; without them about 1 ms.)
// The journal file is kept between transactions (journal_mode=PERSIST, its header zeroed
// at each commit, so it is never hot by itself) and cut back to 1 MiB after a larger
// one: creating and deleting it at each transaction waited for the file system's own
// journal right after a store's flushes, about 0.5 ms of a hit that follows a store.
// WAL mode was measured and dropped: with one connection per call, each open replays the
// whole log, which costs more than the fsyncs it saves once the log has grown.
#include "workspace/outline/outline_cache.hpp"

#include "core/json.hpp"

#include <sqlite3.h>

#include <initializer_list>
#include <utility>

namespace orvane::workspace {

// The stored form of a span: {"start":..,"end":..,"line":..,"kind":".."}, read back also
// from the positional form [start, end, line, kind].
constexpr auto json_shape(core::json::Of<Span>) {
    using core::json::field;
    return core::json::record<Span>("struct Span", field("start", &Span::start), field("end", &Span::end),
                                    field("line", &Span::line), field("kind", &Span::kind));
}

namespace {

// One transaction, so an open takes the file's locks once rather than once per statement.
// Reading the schema version opens that transaction's read before anything needs the
// schema: loaded inside an open transaction, the schema does not take and drop the locks
// once more. The journal settings belong to the connection and take no lock.
constexpr const char* kSchema =
    "BEGIN;"
    "PRAGMA schema_version;"
    "PRAGMA journal_mode = PERSIST;"
    "PRAGMA journal_size_limit = 1048576;"
    "PRAGMA max_page_count = 50000;"
    "CREATE TABLE IF NOT EXISTS outlines ("
    "file_key TEXT PRIMARY KEY, "
    "spans TEXT NOT NULL, "
    "used_at INTEGER NOT NULL DEFAULT (unixepoch()));"
    "CREATE INDEX IF NOT EXISTS outlines_last_used ON outlines (used_at);"
    "COMMIT;";

constexpr const char* kEvict =
    "DELETE FROM outlines WHERE file_key IN "
    "(SELECT file_key FROM outlines ORDER BY used_at LIMIT 128)";

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    bool bind(int index, std::string_view text) {
        return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a statement that returns no rows, its text parameters bound to ?1, ?2, ...
bool run(sqlite3* db, const char* sql, std::initializer_list<std::string_view> params = {}) {
    Statement stmt(db, sql);
    if (!stmt)
        return false;
    int index = 0;
    for (std::string_view param : params)
        if (!stmt.bind(++index, param))
            return false;
    return sqlite3_step(stmt.get()) == SQLITE_DONE;
}

bool exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<long long> query_integer(sqlite3* db, const char* sql) {
    Statement stmt(db, sql);
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(stmt.get(), 0);
}

}  // namespace

std::string spans_to_json(const std::vector<Span>& spans) { return core::json::compact(spans); }

std::optional<std::vector<Span>> spans_from_json(std::string_view text) {
    auto spans = core::json::read<std::vector<Span>>(text);
    if (!spans)
        return std::nullopt;
    return std::move(*spans);
}

std::optional<OutlineCache> OutlineCache::open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    OutlineCache cache(db);  // closes the handle on every path, also after a failed open
    if (rc != SQLITE_OK)
        return std::nullopt;
    if (sqlite3_busy_timeout(db, kCacheBusyTimeoutMs) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    return cache;
}

OutlineCache::OutlineCache(OutlineCache&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), durable_(std::exchange(other.durable_, std::nullopt)) {}

OutlineCache& OutlineCache::operator=(OutlineCache&& other) noexcept {
    if (this != &other) {
        sqlite3_close(db_);
        db_ = std::exchange(other.db_, nullptr);
        durable_ = std::exchange(other.durable_, std::nullopt);
    }
    return *this;
}

OutlineCache::~OutlineCache() { sqlite3_close(db_); }

std::optional<std::vector<Span>> OutlineCache::lookup(std::string_view key) {
    if (db_ == nullptr)
        return std::nullopt;
    auto stored = renew(key);
    if (!stored)
        return std::nullopt;
    return spans_from_json(*stored);
}

std::optional<std::string> OutlineCache::renew(std::string_view key) {
    if (!durable_) {
        durable_ = query_integer(db_, "PRAGMA synchronous");
        if (!durable_ || !exec(db_, "PRAGMA synchronous = OFF"))
            return std::nullopt;
    }
    return renew_and_read(key);
}

// The renewal and the read are one statement, so a hit takes the file's locks once. The text
// counts only once the renewal is committed (the statement stepped to its end).
std::optional<std::string> OutlineCache::renew_and_read(std::string_view key) {
    Statement update(db_, "UPDATE outlines SET used_at = unixepoch() WHERE file_key = ?1 RETURNING spans");
    if (!update || !update.bind(1, key) || sqlite3_step(update.get()) != SQLITE_ROW ||
        sqlite3_column_type(update.get(), 0) != SQLITE_TEXT)
        return std::nullopt;
    const int bytes = sqlite3_column_bytes(update.get(), 0);
    if (bytes < 0 || static_cast<std::size_t>(bytes) > kMaxStoredSpansText)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(update.get(), 0));
    if (data == nullptr && bytes > 0)
        return std::nullopt;
    std::string stored(data ? data : "", static_cast<std::size_t>(bytes));
    if (sqlite3_step(update.get()) != SQLITE_DONE)
        return std::nullopt;
    return stored;
}

void OutlineCache::store(std::string_view key, const std::vector<Span>& spans) {
    if (db_ == nullptr)
        return;
    // Never store through a connection left without its flushes.
    if (durable_) {
        if (!exec(db_, "PRAGMA synchronous = " + std::to_string(*durable_)))
            return;
        durable_.reset();
    }
    const auto pages = query_integer(db_, "PRAGMA page_count");
    const auto free_pages = query_integer(db_, "PRAGMA freelist_count");
    if (!pages || !free_pages)
        return;
    if (*pages - *free_pages >= kCacheEvictionPages && !run(db_, kEvict))
        return;
    run(db_, "INSERT OR REPLACE INTO outlines (file_key, spans) VALUES (?1, ?2)", {key, spans_to_json(spans)});
}

}  // namespace orvane::workspace
