// The tree-sitter half of the outline: the grammar chosen by a file name's extension, and
// the declarations of one parsed text as spans (positions of names, never the names).
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

enum class Grammar { go, javascript, python, rust, typescript, tsx };

// One declaration: byte range and line of its name, and one of the kind words "function",
// "method", "class", "interface", "enum", "type". Offsets refer to the text that was parsed.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t line = 0;  // 1-based
    std::string kind;

    bool operator==(const Span&) const = default;
};

inline constexpr std::size_t kMaxOutlineSpans = 1000;

// The grammar for the last name of a project-relative path ("/" and "\" separate names):
// the text after its last dot, compared exactly. Names like ".rs" and ".." have none.
std::optional<Grammar> grammar_for_path(std::string_view path);

// Parses `text` as UTF-8 and lists its declarations in document order, at most
// kMaxOutlineSpans of them. A text with syntax errors still yields what was recognised.
Result<std::vector<Span>> parse_outline_spans(Grammar grammar, std::string_view text);

}  // namespace orvane::workspace
