#include "workspace/outline/outline.hpp"

#include "platform/sha256.hpp"
#include "core/utf8.hpp"
#include "platform/profile_dir.hpp"
#include "workspace/outline/outline_cache.hpp"
#include "workspace/project_path.hpp"

#include <optional>

namespace orvane::workspace {
namespace {

bool is_char_boundary(std::string_view text, std::uint64_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Nanoseconds since 1970 in decimal, exact for any time a file system can hold.
std::string nanoseconds_text(std::int64_t seconds, std::uint32_t nanoseconds) {
    if (seconds == 0)
        return std::to_string(nanoseconds);
    std::string fraction = std::to_string(nanoseconds);
    return std::to_string(seconds) + std::string(9 - std::min<std::size_t>(9, fraction.size()), '0') + fraction;
}

// Every call opens its own connection; without a usable profile folder there is no cache.
std::optional<OutlineCache> open_cache() {
    auto profile = platform::profile_dir();
    if (!profile)
        return std::nullopt;
    return OutlineCache::open(*profile / "cache.db");
}

}  // namespace

Result<std::string> outline_file_key(std::string_view project_path, std::string_view relative_path,
                                     const platform::EntryInfo& info, std::string_view hash) {
    if (info.modified_seconds < 0)
        return fail("Время изменения файла раньше 1970 года");
    // The full path with the system's separator, so "a/b" and "a\b" give the same key.
    std::string full(project_path);
    for (std::string_view name : split_project_path(relative_path)) {
        full += '/';
        full += name;
    }
    const std::string material = "1:" + core::utf8_lossy(full) + ":" +
                                 nanoseconds_text(info.modified_seconds, info.modified_nanoseconds) + ":" +
                                 std::to_string(info.size) + ":" + std::string(hash);
    return platform::sha256_hex(material);
}

std::vector<OutlineItem> spans_to_items(const std::vector<Span>& spans, std::string_view text) {
    std::vector<OutlineItem> items;
    items.reserve(spans.size());
    for (const Span& span : spans) {
        if (span.start > span.end || span.end > text.size() || !is_char_boundary(text, span.start) ||
            !is_char_boundary(text, span.end))
            continue;
        items.push_back({std::string(text.substr(span.start, span.end - span.start)), span.line, span.kind});
    }
    return items;
}

Result<std::vector<OutlineItem>> outline_file(const ProjectRoot& project, std::string_view path) {
    if (auto allowed = check_project_path(path); !allowed)
        return std::unexpected(allowed.error());
    // Read first: an unreadable file reports that, whatever its extension.
    auto file = read_text_file(project.dir, path);
    if (!file)
        return std::unexpected(file.error());
    const auto grammar = grammar_for_path(path);
    if (!grammar)
        return fail(std::string(kNoOutlineForExtension));
    auto info = project.dir.info(to_native_path(path), platform::Follow::no);
    if (!info)
        return std::unexpected(info.error());
    auto key = outline_file_key(project.path, path, *info, file->hash);
    if (!key)
        return std::unexpected(key.error());

    auto cache = open_cache();
    std::optional<std::vector<Span>> spans;
    if (cache)
        spans = cache->lookup(*key);
    if (!spans) {
        auto parsed = parse_outline_spans(*grammar, file->text);
        if (!parsed)
            return std::unexpected(parsed.error());
        if (cache)
            cache->store(*key, *parsed);
        spans = std::move(*parsed);
    }
    return spans_to_items(*spans, file->text);
}

}  // namespace orvane::workspace
