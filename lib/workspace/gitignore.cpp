#include "workspace/gitignore.hpp"

#include <cstring>
#include <optional>

namespace orvane::workspace {
namespace {

// Outcomes of one matching attempt. The two abort results cut the backtracking short: once
// the text is used up, or a single "*" met a "/", no later start position can do better.
enum class Wild { match, no_match, abort_all, abort_to_double_star };

bool is_glob_special(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

std::size_t literal_length(std::string_view pattern) {
    std::size_t n = 0;
    while (n < pattern.size() && !is_glob_special(pattern[n]))
        ++n;
    return n;
}

bool in_class(std::string_view name, unsigned char c) {
    // ASCII classes only, as git's own tables have them.
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9', alpha = upper || lower;
    const bool print = c >= 0x20 && c < 0x7f, space = c == ' ' || (c >= '\t' && c <= '\r');
    if (name == "alnum") return alpha || digit;
    if (name == "alpha") return alpha;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < 0x20 || c == 0x7f;
    if (name == "digit") return digit;
    if (name == "graph") return print && c != ' ';
    if (name == "lower") return lower;
    if (name == "print") return print;
    if (name == "punct") return print && c != ' ' && !alpha && !digit;
    if (name == "space") return space;
    if (name == "upper") return upper;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

bool is_class_name(std::string_view name) {
    for (auto known : {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print",
                       "punct", "space", "upper", "xdigit"})
        if (name == known)
            return true;
    return false;
}

class Matcher {
public:
    Matcher(std::string_view pattern, std::string_view text)
        : p0_(pattern.data()), pe_(pattern.data() + pattern.size()), te_(text.data() + text.size()) {}

    Wild run(const char* p, const char* t) const {
        for (; p < pe_; ++p, ++t) {
            if (t >= te_ && *p != '*')
                return Wild::abort_all;
            const auto tc = t < te_ ? static_cast<unsigned char>(*t) : 0;
            switch (*p) {
            case '\\':
                // A trailing "\" escapes nothing and matches nothing.
                if (++p >= pe_ || tc != static_cast<unsigned char>(*p))
                    return Wild::no_match;
                continue;
            case '?':
                if (tc == '/')
                    return Wild::no_match;
                continue;
            case '[':
                if (auto r = bracket(p, tc); r != Wild::match)
                    return r;
                continue;
            case '*': {
                auto r = star(p, t);
                if (r)
                    return *r;
                continue;  // a "*/" jumped to the next "/" in the text: go on from there
            }
            default:
                if (tc != static_cast<unsigned char>(*p))
                    return Wild::no_match;
            }
        }
        return t == te_ ? Wild::match : Wild::no_match;
    }

private:
    char at(const char* p) const { return p < pe_ ? *p : '\0'; }

    // Handles the star run at `p`. Answers the final result, or nothing after moving `p` and
    // `t` to a "/" pair from which the main loop goes on.
    std::optional<Wild> star(const char*& p, const char*& t) const {
        const char* const first = p;
        bool match_slash = false;
        ++p;
        if (at(p) == '*') {
            while (at(p) == '*')
                ++p;
            // "**" is special only as a whole name: at the start or after "/", and followed
            // by the end, "/" or an escaped "/".
            const bool whole_name = (first == p0_ || first[-1] == '/') &&
                                    (p == pe_ || *p == '/' || (*p == '\\' && at(p + 1) == '/'));
            if (whole_name) {
                // "a/**/b" also matches "a/b": try the rest with no folder spanned first.
                if (at(p) == '/' && run(p + 1, t) == Wild::match)
                    return Wild::match;
                match_slash = true;
            }
        }
        if (p == pe_) {
            if (!match_slash && std::memchr(t, '/', te_ - t) != nullptr)
                return Wild::no_match;
            return Wild::match;
        }
        if (!match_slash && *p == '/') {
            // One "*" before "/" takes the rest of this name.
            const void* slash = t < te_ ? std::memchr(t, '/', te_ - t) : nullptr;
            if (slash == nullptr)
                return Wild::no_match;
            t = static_cast<const char*>(slash);
            return std::nullopt;
        }
        while (t < te_) {
            if (!is_glob_special(*p)) {
                // The text up to the next occurrence of the literal belongs to the star.
                while (t < te_ && (match_slash || *t != '/') && *t != *p)
                    ++t;
                if (t >= te_ || *t != *p)
                    return Wild::no_match;
            }
            const Wild r = run(p, t);
            if (r != Wild::no_match) {
                if (!match_slash || r != Wild::abort_to_double_star)
                    return r;
            } else if (!match_slash && *t == '/') {
                return Wild::abort_to_double_star;
            }
            ++t;
        }
        return Wild::abort_all;
    }

    // Matches one character against the class at `p` ("[" ... "]"), leaving `p` on its "]".
    Wild bracket(const char*& p, unsigned char tc) const {
        char pc = at(++p);
        if (pc == '^')
            pc = '!';
        const bool negated = pc == '!';
        if (negated)
            pc = at(++p);
        unsigned char prev = 0;
        bool matched = false;
        do {
            if (p >= pe_)
                return Wild::abort_all;
            auto c = static_cast<unsigned char>(pc);
            if (pc == '\\') {
                if (++p >= pe_)
                    return Wild::abort_all;
                c = static_cast<unsigned char>(*p);
                if (tc == c)
                    matched = true;
            } else if (pc == '-' && prev != 0 && p + 1 < pe_ && p[1] != ']') {
                ++p;
                if (*p == '\\' && ++p >= pe_)
                    return Wild::abort_all;
                const auto hi = static_cast<unsigned char>(*p);
                if (tc <= hi && tc >= prev)
                    matched = true;
                c = 0;  // a range ends the run: "a-c-e" has no second range
            } else if (pc == '[' && at(p + 1) == ':') {
                const char* name = p + 2;
                const char* close = name;
                while (close < pe_ && *close != ']')
                    ++close;
                if (close >= pe_)
                    return Wild::abort_all;
                if (close - name < 1 || close[-1] != ':') {
                    // Not "[:name:]": the "[" is an ordinary member.
                    if (tc == '[')
                        matched = true;
                } else {
                    const std::string_view cls(name, close - name - 1);
                    if (!is_class_name(cls))
                        return Wild::abort_all;
                    if (in_class(cls, tc))
                        matched = true;
                    p = close;
                    c = 0;
                }
            } else if (tc == c) {
                matched = true;
            }
            prev = c;
            pc = at(++p);
        } while (pc != ']');
        if (matched == negated || tc == '/')
            return Wild::no_match;
        return Wild::match;
    }

    const char* p0_;
    const char* pe_;
    const char* te_;
};

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
    return Matcher(pattern, text).run(pattern.data(), text.data()) == Wild::match;
}

IgnoreList IgnoreList::parse(std::string_view text) {
    IgnoreList list;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty()) {
        const auto eol = text.find('\n');
        auto line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        Pattern pattern;
        if (add_line(line, pattern))
            list.patterns_.push_back(std::move(pattern));
    }
    return list;
}

bool IgnoreList::add_line(std::string_view line, Pattern& out) {
    if (auto nul = line.find('\0'); nul != std::string_view::npos)
        line = line.substr(0, nul);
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
    out.name_only = line.find('/') == std::string_view::npos;
    if (!out.name_only && line.front() == '/')
        line.remove_prefix(1);
    out.text = line;
    out.literal = static_cast<std::uint32_t>(literal_length(line));
    out.ends_with = out.name_only && line.size() > 1 && line.front() == '*' &&
                    literal_length(line.substr(1)) == line.size() - 1;
    return !line.empty();
}

bool IgnoreList::matches(const Pattern& pattern, std::string_view path, std::string_view name) {
    const std::string_view text = pattern.text;
    if (pattern.name_only) {
        if (pattern.literal == text.size())
            return name == text;
        if (pattern.ends_with)
            return name.ends_with(text.substr(1));
        return glob_match(text, name);
    }
    if (pattern.literal > 0) {
        if (path.compare(0, pattern.literal, text, 0, pattern.literal) != 0 ||
            path.size() < pattern.literal)
            return false;
        if (pattern.literal == text.size())
            return path.size() == text.size();
        return glob_match(text.substr(pattern.literal), path.substr(pattern.literal));
    }
    return glob_match(text, path);
}

IgnoreVerdict IgnoreList::match(std::string_view path, bool is_dir) const {
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        if (it->dir_only && !is_dir)
            continue;
        if (matches(*it, path, name))
            return it->negated ? IgnoreVerdict::keep : IgnoreVerdict::ignore;
    }
    return IgnoreVerdict::none;
}

}  // namespace orvane::workspace
