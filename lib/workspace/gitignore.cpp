/*
 * Turns ignore-file text into compiled globs and asks them about paths. A pattern is translated in
 * one pass into steps, with byte sets in a side table, and the matcher then advances all reachable
 * steps together for each text byte. On the list side, each line loses its markers, which become
 * flags, and a query walks the patterns from last to first. The flags let plain names and suffixes
 * skip the glob and let a literal start be compared directly, which works only while
 * literal_length agrees with the compiler's step numbering.
 */
#include "workspace/gitignore.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace orvane::workspace {
namespace {

bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// Counts "\" as special too, so "foo\*" gives 3. Each counted byte is exactly one byte step in
// compile(), which is what allows IgnoreList::matches to resume at the step with this number.
std::size_t literal_length(std::string_view pattern) {
    std::size_t n = 0;
    while (n < pattern.size() && !is_glob_special(pattern[n]))
        ++n;
    return n;
}

// The byte must come in unsigned: as a negative char, 0xC3 would pass the "c < 0x20" test and
// count as a control character.
bool in_class(std::string_view name, unsigned char c) {
    // ASCII classes only, as git's own tables have them.
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9', alpha = upper || lower;
    const bool print = c >= 0x20 && c < 0x7f, space = c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "alnum")
        return alpha || digit;
    if (name == "alpha")
        return alpha;
    if (name == "blank")
        return c == ' ' || c == '\t';
    if (name == "cntrl")
        return c < 0x20 || c == 0x7f;
    if (name == "digit")
        return digit;
    if (name == "graph")
        return print && c != ' ';
    if (name == "lower")
        return lower;
    if (name == "print")
        return print;
    if (name == "punct")
        return print && c != ' ' && !alpha && !digit;
    if (name == "space")
        return space;
    if (name == "upper")
        return upper;
    if (name == "xdigit")
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

// in_class answers false both for an unknown name and for a byte outside a known class;
// read_bracket needs the two told apart. The names here must stay the same as those in_class
// tests.
bool is_class_name(std::string_view name) {
    for (auto known :
         {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print", "punct", "space", "upper", "xdigit"})
        if (name == known)
            return true;
    return false;
}

// The bytes a bracket expression starting at `p` (on its "[") accepts, with `p` left on its
// "]"; nothing when it is unterminated or names an unknown class, which git treats as a
// pattern that matches nothing at all.
std::optional<ByteSet> read_bracket(std::string_view pattern, std::size_t& p) {
    // Reads as a zero byte past the end, so lookahead needs no bounds check; the size test in the
    // loop tells the end from a real zero byte.
    auto at = [&](std::size_t i) { return i < pattern.size() ? pattern[i] : '\0'; };
    char pc = at(++p);
    if (pc == '^')
        pc = '!';
    const bool negated = pc == '!';
    if (negated)
        pc = at(++p);
    ByteSet set;
    unsigned char prev = 0;
    // The body runs before "]" is tested, so a "]" right after "[" or "[!" is a member: "[]]"
    // accepts "]".
    do {
        if (p >= pattern.size())
            return std::nullopt;
        auto c = static_cast<unsigned char>(pc);
        if (pc == '\\') {
            if (++p >= pattern.size())
                return std::nullopt;
            c = static_cast<unsigned char>(pattern[p]);
            set.set(c);
        } else if (pc == '-' && prev != 0 && p + 1 < pattern.size() && pattern[p + 1] != ']') {
            // A range needs a left end, and prev is 0 at the start and after a range or class. In
            // "[a-]" the next byte is "]", so "-" is a plain member.
            ++p;
            if (pattern[p] == '\\' && ++p >= pattern.size())
                return std::nullopt;
            const auto hi = static_cast<unsigned char>(pattern[p]);
            // The counter is wider than a byte, so an upper end of 255 still ends the loop. A
            // reversed range such as "z-a" adds nothing beyond the "z" already set.
            for (unsigned b = prev; b <= hi; ++b)
                set.set(b);
            c = 0;  // a range ends the run: "a-c-e" has no second range
        } else if (pc == '[' && at(p + 1) == ':') {
            const std::size_t name = p + 2;
            std::size_t close = name;
            while (close < pattern.size() && pattern[close] != ']')
                ++close;
            if (close >= pattern.size())
                return std::nullopt;
            // In "[[:]ab]" the name length is 0 and the ":" before "]" belongs to the opening
            // "[:", so "[" is a member. In "[[::]ab]" the length is 1, the class name is empty and
            // the pattern is void.
            if (close - name < 1 || pattern[close - 1] != ':') {
                set.set('[');  // not "[:name:]": the "[" is an ordinary member
            } else {
                const auto cls = pattern.substr(name, close - name - 1);
                if (!is_class_name(cls))
                    return std::nullopt;
                for (unsigned b = 0; b < 256; ++b)
                    if (in_class(cls, static_cast<unsigned char>(b)))
                        set.set(b);
                p = close;
                c = 0;
            }
        } else {
            set.set(c);
        }
        prev = c;
        pc = at(++p);
    } while (pc != ']');
    if (negated)
        set.flip();
    // Has to follow the flip, or "[!a]" would get "/" back through the negation.
    set.reset('/');
    return set;
}

}  // namespace

using Kind = GlobProgram::Kind;

GlobProgram GlobProgram::compile(std::string_view pattern) {
    GlobProgram program;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char c = pattern[p];
        if (c == '\\') {
            // A trailing "\" escapes nothing and matches nothing.
            if (++p >= pattern.size()) {
                program.never = true;
                break;
            }
            program.steps.push_back({Kind::byte, static_cast<unsigned char>(pattern[p])});
        } else if (c == '?') {
            ByteSet set;
            set.set().reset('/');
            // The index is taken before the push, so it names the set about to be added, and it
            // stays valid when the vector grows.
            program.steps.push_back({Kind::set, 0, false, static_cast<std::uint32_t>(program.sets.size())});
            program.sets.push_back(set);
        } else if (c == '[') {
            auto set = read_bracket(pattern, p);
            if (!set) {
                program.never = true;
                break;
            }
            program.steps.push_back({Kind::set, 0, false, static_cast<std::uint32_t>(program.sets.size())});
            program.sets.push_back(*set);
        } else if (c == '*') {
            const std::size_t first = p;
            while (p + 1 < pattern.size() && pattern[p + 1] == '*')
                ++p;
            // "**" is special only as a whole name: at the start or after "/", and followed
            // by the end, "/" or an escaped "/". Elsewhere it is one "*".
            const std::size_t after = p + 1;
            const bool whole_name =
                p > first && (first == 0 || pattern[first - 1] == '/') &&
                (after == pattern.size() || pattern[after] == '/' ||
                 (pattern[after] == '\\' && after + 1 < pattern.size() && pattern[after + 1] == '/'));
            // Set only when the next step is the byte step for a plain "/", so that the jump of
            // two steps in matches() lands just behind that slash and never past the end state.
            if (whole_name)
                program.steps.push_back({Kind::any_run, 0, after < pattern.size() && pattern[after] == '/'});
            else
                program.steps.push_back({Kind::star});
        } else {
            program.steps.push_back({Kind::byte, static_cast<unsigned char>(c)});
        }
    }
    return program;
}

// `first` may not exceed the number of steps, since it indexes a state row; the caller vouches for
// the steps before it.
bool GlobProgram::matches(std::string_view text, std::size_t first) const {
    if (never)
        return false;
    const std::size_t n = steps.size();
    // state[i] holds kLive when the steps before i have matched the text read so far, and
    // also kFresh when step i was reached at this very position rather than by a "*" or
    // "**" that went on eating bytes. Only a fresh "**/" may match nothing at all: it begins
    // a name, and one that has eaten "foo" is no longer at a name's start ("**/foo" must
    // not take "foofoo"). Short patterns keep both state rows on the stack.
    constexpr char kLive = 1, kFresh = 2;
    constexpr std::size_t kInline = 64;
    // Left uninitialized because each row is filled before it is read. A row has one state more
    // than there are steps, so up to 63 steps fit here.
    std::array<char, 2 * kInline> inline_rows;
    std::vector<char> heap_rows;
    char* live = inline_rows.data();
    if (n + 1 > kInline) {
        heap_rows.resize(2 * (n + 1));
        live = heap_rows.data();
    }
    char* next = live + n + 1;
    std::fill(live, live + n + 1, 0);
    auto close_over_empty = [&](char* states) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!states[i])
                continue;
            const Step& step = steps[i];
            if (step.kind == Kind::star || step.kind == Kind::any_run)
                states[i + 1] |= kLive | kFresh;
            if (step.skips_slash && (states[i] & kFresh))
                states[i + 2] |= kLive | kFresh;
        }
    };
    live[first] = kLive | kFresh;
    close_over_empty(live);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        std::fill(next, next + n + 1, 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!live[i])
                continue;
            const Step& step = steps[i];
            bool advance = false, stay = false;
            switch (step.kind) {
            case Kind::byte: advance = c == step.byte; break;
            case Kind::set: advance = sets[step.set].test(c); break;
            case Kind::star: stay = c != '/'; break;
            case Kind::any_run: stay = true; break;
            }
            if (advance)
                next[i + 1] |= kLive | kFresh;
            if (stay)
                next[i] |= kLive;
            any = any || advance || stay;
        }
        if (!any)
            return false;
        close_over_empty(next);
        std::swap(live, next);
    }
    // The end state has no step to carry it over another byte, so it counts only when reached on
    // the last one: "fo" does not match "foo".
    return live[n] != 0;
}

bool glob_match(std::string_view pattern, std::string_view text) { return GlobProgram::compile(pattern).matches(text); }

IgnoreList IgnoreList::parse(std::string_view text) {
    IgnoreList list;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const auto eol = text.find('\n');
        auto line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // A new object for each line, because add_line only ever turns negated and dir_only on and
        // may leave a rejected line half filled in.
        Pattern pattern;
        if (add_line(line, pattern))
            list.patterns_.push_back(std::move(pattern));
    }
    return list;
}

bool IgnoreList::add_line(std::string_view line, Pattern& out) {
    if (auto nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);
    // Comes before the space trimming, since a CR at the end would hide the spaces in "b  \r".
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
        return false;
    // Trailing spaces go, unless the last of them is escaped with "\"; a line that ends in
    // a lone "\" keeps its spaces.
    std::size_t space_run = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ') {
            if (space_run == std::string_view::npos)
                space_run = i;
            continue;
        }
        space_run = std::string_view::npos;
        if (line[i] == '\\' && ++i >= line.size())
            break;
    }
    line = line.substr(0, space_run);
    if (line.empty())
        return false;
    if (line.front() == '!') {
        out.negated = true;
        line.remove_prefix(1);
    }
    if (line.ends_with('/')) {
        out.dir_only = true;
        line.remove_suffix(1);
    }
    // Looked up after the trailing "/" is gone, so "build/" still matches at any depth while
    // "/build/" is anchored. An empty line counts as name_only, which keeps front() off it below.
    out.name_only = line.find('/') == std::string_view::npos;
    if (!out.name_only && line.front() == '/')
        line.remove_prefix(1);
    out.text = line;
    out.glob = GlobProgram::compile(line);
    out.literal = static_cast<std::uint32_t>(literal_length(line));
    // True for "*.log", false for "*" and "*a*". A name holds no "/", so the "*" can take whatever
    // stands before the suffix and comparing the end is enough.
    out.ends_with =
        out.name_only && line.size() > 1 && line.front() == '*' && literal_length(line.substr(1)) == line.size() - 1;
    return !line.empty();
}

bool IgnoreList::matches(const Pattern& pattern, std::string_view path, std::string_view name) {
    const std::string_view text = pattern.text;
    if (pattern.name_only) {
        if (pattern.literal == text.size())
            return name == text;
        if (pattern.ends_with)
            return name.ends_with(text.substr(1));
        return pattern.glob.matches(name);
    }
    if (pattern.literal > 0) {
        // compare() stops at the end of a short path, so a path shorter than the literal part
        // comes out unequal.
        if (path.compare(0, pattern.literal, text, 0, pattern.literal) != 0 || path.size() < pattern.literal)
            return false;
        if (pattern.literal == text.size())
            return path.size() == text.size();
        // The literal part compiled to one byte step per character: go on after it.
        return pattern.glob.matches(path.substr(pattern.literal), pattern.literal);
    }
    return pattern.glob.matches(path);
}

// Judges this one path only: an ignored parent folder is not noticed here, so a caller that wants
// that must ask about each folder from the top.
IgnoreVerdict IgnoreList::match(std::string_view path, bool is_dir) const {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        // Passing over the pattern, rather than answering none, lets an earlier line still decide
        // about a file.
        if (it->dir_only && !is_dir)
            continue;
        if (matches(*it, path, name))
            return it->negated ? IgnoreVerdict::keep : IgnoreVerdict::ignore;
    }
    return IgnoreVerdict::none;
}

}  // namespace orvane::workspace
