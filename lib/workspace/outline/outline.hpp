// The outline of a project's source file: its named declarations (functions, methods,
// classes, interfaces, enumerations and types) with name, line and kind, in the order they
// stand in the file. A parse is cached per file version in the profile folder's `cache.db`;
// the cache only saves work, and nothing that goes wrong in it reaches the caller.
#pragma once
#include "core/result.hpp"
#include "platform/beneath.hpp"
#include "workspace/outline/outline_parse.hpp"
#include "workspace/project.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

inline constexpr std::string_view kNoOutlineForExtension = "Для этого расширения карта символов пока недоступна";

struct OutlineItem {
    std::string name;
    std::uint64_t line = 0;
    std::string kind;

    bool operator==(const OutlineItem&) const = default;
};

// The outline of the file at the project-relative `path`. The path is filtered, the file
// read with the bounds of read_text_file (so it is always read and hashed, also on a hit),
// and the grammar chosen by the extension of its last name.
Result<std::vector<OutlineItem>> outline_file(const ProjectRoot& project, std::string_view path);

// The cache key of one file version: SHA-256 over the version tag, the file's full path, its
// last-write time in nanoseconds, its size and the hash of its bytes. Fails for a
// last-write time before 1970.
Result<std::string> outline_file_key(std::string_view project_path, std::string_view relative_path,
                                     const platform::EntryInfo& info, std::string_view hash);

// Names cut out of `text`; spans that do not fit the text or cut a UTF-8 character (a stale
// cache entry) are left out.
std::vector<OutlineItem> spans_to_items(const std::vector<Span>& spans, std::string_view text);

}  // namespace orvane::workspace
