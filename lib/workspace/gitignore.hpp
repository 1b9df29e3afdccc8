// Git's ignore-file syntax, matched as git matches it: the last matching line of a file
// wins; "!" re-includes; a trailing "/" matches folders only; a pattern without an inner
// "/" matches a name at any depth, one with a "/" is anchored at the file's folder; "*",
// "?" and "[...]" (ranges, "!"/"^" negation, [:classes:]) never cross a "/", while "**/",
// "/**/" and "/**" span folders; "\" escapes the next character. Names compare byte for
// byte and with case, as on a case-sensitive file system.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::workspace {

enum class IgnoreVerdict : std::uint8_t { none, ignore, keep };

using ByteSet = std::bitset<256>;

// One glob compiled to a sequence of steps and matched by running all of them at once over
// the text (a Thompson simulation): the work is bounded by steps × text bytes whatever the
// pattern, where backtracking over runs of "*" and "**/" grows exponentially.
struct GlobProgram {
    enum class Kind : std::uint8_t {
        byte,     // exactly `byte`
        set,      // one byte of `sets[set]` ("?" and classes never take "/")
        star,     // any run of bytes without "/"
        any_run,  // "**" as a whole name: any run of bytes
    };
    struct Step {
        Kind kind;
        unsigned char byte = 0;
        // An any_run before "/" may skip both, but only where it begins: "a/**/b" ~ "a/b",
        // while "**/foo" never takes "foofoo".
        bool skips_slash = false;
        std::uint32_t set = 0;
    };
    std::vector<Step> steps;
    std::vector<ByteSet> sets;
    bool never = false;  // a broken bracket expression or a trailing "\": nothing matches

    static GlobProgram compile(std::string_view pattern);
    // True when the steps from `first` on match the whole of `text`.
    bool matches(std::string_view text, std::size_t first = 0) const;
};

// The patterns of one ignore file (.gitignore, .ignore, info/exclude or the global file).
class IgnoreList {
public:
    IgnoreList() = default;
    // Reads the file's text: one pattern a line, "#" comments and blank lines skipped, a
    // leading byte-order mark, CR before LF and unescaped trailing spaces dropped.
    static IgnoreList parse(std::string_view text);

    bool empty() const noexcept { return patterns_.empty(); }

    // The verdict of the last pattern that matches `path`, relative to the folder the file
    // applies to, with "/" between names and no leading "/".
    IgnoreVerdict match(std::string_view path, bool is_dir) const;

private:
    struct Pattern {
        std::string text;           // without "!", trailing "/" and, when anchored, leading "/"
        std::uint32_t literal = 0;  // length of the leading part free of glob characters
        bool negated = false;
        bool dir_only = false;
        bool name_only = false;  // no inner "/": compared with the last name of the path
        bool ends_with = false;  // "*" followed by a literal: a plain suffix compare
        GlobProgram glob;
    };
    static bool add_line(std::string_view line, Pattern& out);
    static bool matches(const Pattern& pattern, std::string_view path, std::string_view name);

    std::vector<Pattern> patterns_;
};

// Git's wildmatch in path mode: true when `pattern` matches the whole of `text`.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace orvane::workspace
