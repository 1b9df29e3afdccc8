// Which files a project holds, and where a piece of text occurs in them. Both walk the
// folder as walker.hpp describes (ignore files honoured, hidden, blocked and linked entries
// left out) and bound their work by fixed limits, so a huge folder costs a bounded amount
// of time and memory.
#pragma once
#include "core/result.hpp"
#include "workspace/project.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

inline constexpr std::size_t kMaxListing = 10'000;     // paths a caller may ask for
inline constexpr std::size_t kMaxWalkItems = 100'000;  // walker items taken per listing
inline constexpr std::size_t kMaxQueryBytes = 256;
inline constexpr std::size_t kMaxSearchHits = 150;
inline constexpr std::size_t kHitTextChars = 500;

inline constexpr std::string_view kBadQuery = "Введите от 1 до 256 байт для поиска";

struct SearchHit {
    std::string path;  // as the listing gives it
    std::size_t line;  // counted from 1
    std::string text;  // the line without its line break, its first 500 characters

    bool operator==(const SearchHit&) const = default;
};

// Project-relative paths of regular files ("/" between names) in walk order, at most
// `limit` of them (0 is taken as 1, more than 10,000 as 10,000). With a draft store
// attached, the drafts' paths come first.
Result<std::vector<std::string>> list_project_files(const ProjectRoot& project, std::size_t limit);

// Lines that contain `query` byte for byte (case-sensitive, no patterns) in the first
// 10,000 listed files, in listing order and line order, at most 150. Files that cannot be
// read as text (too large, binary, not UTF-8, holding a possible secret, gone) are passed
// over. Files are read and scanned by a few threads at once; the answer is the same as a
// sequential search's.
Result<std::vector<SearchHit>> search_project(const ProjectRoot& project, std::string_view query);

}  // namespace orvane::workspace
