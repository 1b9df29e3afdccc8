// The outline cache: the spans of one file version, keyed by `file_key`, in the SQLite
// database `cache.db` of the profile folder. The cache only saves parses; it reports
// nothing. A database that cannot be opened, is corrupt, full or locked by another process
// for longer than the busy timeout simply means a miss, or a store that does not happen,
// and whatever it holds is left as it is.
#pragma once
#include "workspace/outline/outline_parse.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace orvane::workspace {

inline constexpr std::size_t kMaxStoredSpansText = 150'000;
inline constexpr int kCacheBusyTimeoutMs = 75;
inline constexpr long long kCacheMaxPages = 50'000;
inline constexpr long long kCacheEvictionPages = 45'000;
inline constexpr int kCacheEvictionEntries = 128;

// One connection for one call; closed when the object goes.
class OutlineCache {
public:
    // Opens (creating when missing) the database at `file`, never through a symbolic link
    // at its last name, and makes sure the table and index exist. None on any failure.
    static std::optional<OutlineCache> open(const std::filesystem::path& file);

    OutlineCache(OutlineCache&& other) noexcept;
    OutlineCache& operator=(OutlineCache&& other) noexcept;
    ~OutlineCache();

    // The stored spans of `key`, renewing the entry's `used_at`. None for a miss: no entry,
    // an entry that is too long or does not read as spans, or any failure of the database.
    // The renewal is committed without a flush: a crash may lose it, never an entry.
    std::optional<std::vector<Span>> lookup(std::string_view key);

    // Stores the spans of `key`, evicting the least recently used entries first when the
    // database is near its page cap. Failures leave the database as it was.
    void store(std::string_view key, const std::vector<Span>& spans);

private:
    explicit OutlineCache(sqlite3* db) : db_(db) {}
    // The stored text of `key`, read as its `used_at` is renewed without a flush.
    std::optional<std::string> renew(std::string_view key);
    std::optional<std::string> renew_and_read(std::string_view key);
    sqlite3* db_ = nullptr;
    // The connection's own synchronous level while a renewal has turned the flushes off; a
    // store puts it back first.
    std::optional<long long> durable_;
};

// The stored form of spans: a compact JSON array of {"start","end","line","kind"} objects.
std::string spans_to_json(const std::vector<Span>& spans);

// Reads the stored form back. Each element is an object with the four keys (others are
// ignored) or an array of exactly the four values in that order. None for anything else.
std::optional<std::vector<Span>> spans_from_json(std::string_view text);

}  // namespace orvane::workspace
