// PCRE2 notes. The patterns run in UTF mode with Unicode properties (UCP), so \b, \s and
// caseless matching are Unicode-aware (caseless "s" also matches U+017F, "k" also U+212A).
// PCRE2_MATCH_INVALID_UTF lets them run on any bytes without a validity pass per call
// (invalid sequences never match a character). Every pattern is JIT compiled once and then
// only read; the match data and match context are written during a match, so each thread
// keeps its own.
//
// Speed. find_secret runs on every file that search reads. One alternation of all the
// credential patterns starts a match attempt at almost every letter of ordinary code, so
// each pattern is searched on its own instead: each then begins with a fixed text, which
// the JIT finds with vectorised scanning. The verdict is the same as for the alternation.
// The assignment rule is driven by its key words the same way (see find_assignment).
#include "guard/secret_guard.hpp"

#include "core/product.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvane::guard {
namespace {

constexpr double kEntropyThreshold = 3.25;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Escapes a fixed text for use inside a pattern (the product's prefix is a build setting).
std::string quote(std::string_view literal) {
    return "\\Q" + std::string(literal) + "\\E";
}

// The credential patterns, each with a fixed beginning. Any match of any is a hit.
std::vector<std::string> credential_sources() {
    // Sixteen characters decide a prefixed token, so the repetition is not open-ended.
    const std::string token_tail = "[A-Za-z0-9_-]{16}";
    return {
        // Begin marker of a PEM private key of any type.
        R"(-----BEGIN (?:[A-Z]+ )*PRIVATE KEY-----)",
        // AWS access key ids, long-term (AKIA) and temporary (ASIA).
        R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)",
        // Prefixed access tokens: the product's device keys, GitHub classic and
        // fine-grained tokens, OpenAI-style keys, Slack tokens, Hugging Face tokens.
        R"(\b)" + quote(product::kKeyPrefix) + token_tail,
        R"(\bgh[pousr]_)" + token_tail,
        R"(\bgithub_pat_)" + token_tail,
        R"(\bsk-)" + token_tail,
        R"(\bxox[baprs]-)" + token_tail,
        R"(\bhf_)" + token_tail,
        // JSON Web Token: "eyJ" is the Base64url start of every JSON object that opens
        // with {" and a letter.
        R"(\beyJ[A-Za-z0-9_-]+\.eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]{20})",
        // Bearer header, case folded, no word boundary.
        R"((?i)authorization:\s*bearer\s+[a-z0-9_./+=-]{16})",
    };
}

// A secret-named setting: name, optional quote, ':' or '=', optional quote, and the value
// (group 1) that the entropy rule looks at. The name is letters and underscores holding
// "api key" (joined by nothing, '_' or '-'), "secret", "token" or "password". Written as
//   \b[\p{L}_]*(?:api[_-]?key|secret|token|password)[\p{L}_]*
// the name would backtrack quadratically over a long run of key words, so it is matched
// possessively: either a run ending in "api" joined by '-' to a run starting with "key",
// or one run that a look-ahead has seen holding a key word. Both accept the same names.
constexpr std::string_view kAssignmentSource =
    R"((?i)\b(?:[\p{L}_]++(?<=api)-(?=key))"
    R"(|(?=[\p{L}_]*?(?:api[_-]?key|secret|token|password)))[\p{L}_]*+)"
    R"(['"]?\s*[:=]\s*['"]?([^\s"';,]{12,}))";

// The key words alone, one pattern each so that each starts with a fixed letter. "secret"
// is found at its "e" because a caseless "s" has three forms, which defeats fast scanning.
constexpr std::array<std::string_view, 4> kKeyWordSources = {
    "(?i)api[_-]?key", "(?i)(?<=s)ecret", "(?i)token", "(?i)password"};

class Pattern {
public:
    Pattern(std::string_view source, const char* name, uint32_t extra_options = 0) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | extra_options,
                              &error, &offset, nullptr);
        if (code_ == nullptr) die(name, error);
        error = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        if (error != 0) die(name, error);
    }
    Pattern(Pattern&& other) noexcept : code_(std::exchange(other.code_, nullptr)) {}
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern() { pcre2_code_free(code_); }

    // Searches from `start`; on a hit returns true and leaves the offsets in `data`. The
    // context may limit how far the start of a match may lie.
    bool search(std::string_view text, std::size_t start, pcre2_match_data* data,
                pcre2_match_context* context = nullptr) const {
        const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                   start, 0, data, context);
        if (rc >= 0) return true;
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        // These patterns stay far below PCRE2's resource limits; any other outcome would be
        // a fault of ours, and for a guard refusing is the safe side.
        return true;
    }

private:
    [[noreturn]] static void die(const char* name, int error) {
        std::array<PCRE2_UCHAR, 256> message{};
        pcre2_get_error_message(error, message.data(), message.size());
        std::fprintf(stderr, "%s: %s\n", name, reinterpret_cast<const char*>(message.data()));
        std::abort();
    }

    pcre2_code* code_ = nullptr;
};

struct Patterns {
    std::vector<Pattern> credentials;
    Pattern assignment{kAssignmentSource, "шаблон присваивания секрета",
                       PCRE2_USE_OFFSET_LIMIT};
    std::vector<Pattern> key_words;

    Patterns() {
        for (const auto& source : credential_sources())
            credentials.emplace_back(source, "шаблоны секретов");
        for (auto source : kKeyWordSources)
            key_words.emplace_back(source, "шаблон присваивания секрета");
    }
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

// What a match writes: per thread, sized for the assignment pattern's one group.
struct Scratch {
    pcre2_match_data* data = pcre2_match_data_create(2, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    Scratch() {
        if (data == nullptr || context == nullptr) std::abort();  // out of memory
    }
    ~Scratch() {
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

Scratch& scratch() {
    thread_local Scratch instance;
    return instance;
}

// Bytes that may stand inside a setting name: ASCII letters, '_', the '-' of "api-key",
// and every byte of a non-ASCII character (a letter of another script, or U+017F/U+212A).
bool may_be_in_name(unsigned char byte) {
    return byte >= 0x80 || byte == '_' || byte == '-' || static_cast<unsigned>((byte | 0x20) - 'a') < 26u;
}

// Next positions of the key words, each searched again only once passed, so every key
// word pattern scans the text about once.
class KeyWordCursor {
public:
    KeyWordCursor(std::string_view text, const std::vector<Pattern>& key_words,
                  pcre2_match_data* data)
        : text_(text), key_words_(key_words), data_(data) {
        next_.fill(0);
    }

    // The smallest position >= from at which some key word was found, or kNone.
    std::size_t next(std::size_t from) {
        std::size_t best = kNone;
        for (std::size_t i = 0; i < key_words_.size(); ++i) {
            if (next_[i] != kNone && next_[i] < from) {
                next_[i] = key_words_[i].search(text_, from, data_)
                               ? pcre2_get_ovector_pointer(data_)[0]
                               : kNone;
            }
            best = std::min(best, next_[i]);
        }
        return best;
    }

private:
    std::string_view text_;
    const std::vector<Pattern>& key_words_;
    pcre2_match_data* data_;
    std::array<std::size_t, kKeyWordSources.size()> next_{};
};

// Walks the assignment matches from left to right, each search starting where the previous
// match ended, and reports whether one value reaches the entropy threshold.
//
// Matching the full pattern at every word would be slow, so the key words lead: a match
// holds a key word at or after its start, and everything between its start and that key
// word is name bytes. So for the first key word at `hit` (at or after `floor`, below which
// no match can start), a match can only start between the last non-name byte before `hit`
// and `hit` itself; the full pattern is tried there alone (offset limit). Without a match
// there, nothing can start before hit + 1 either.
bool has_random_looking_assignment(std::string_view text, const Patterns& compiled,
                                   Scratch& scratch) {
    KeyWordCursor key_words(text, compiled.key_words, scratch.data);
    std::size_t floor = 0;
    while (floor < text.size()) {
        const std::size_t hit = key_words.next(floor);
        if (hit == kNone) return false;
        std::size_t start = hit;
        while (start > floor && may_be_in_name(static_cast<unsigned char>(text[start - 1])))
            --start;
        pcre2_set_offset_limit(scratch.context, hit);
        if (!compiled.assignment.search(text, start, scratch.data, scratch.context)) {
            floor = hit + 1;
            continue;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.data);
        const std::string_view value = text.substr(ovector[2], ovector[3] - ovector[2]);
        if (byte_entropy(value) >= kEntropyThreshold) return true;
        floor = ovector[1];  // the value is at least 12 characters: always past `hit`
    }
    return false;
}

}  // namespace

double byte_entropy(std::string_view value) noexcept {
    if (value.empty()) return 0;
    std::array<std::size_t, 256> counts{};
    for (unsigned char byte : value) ++counts[byte];
    const double length = static_cast<double>(value.size());
    double entropy = 0;
    for (std::size_t count : counts) {
        if (count == 0) continue;
        const double p = static_cast<double>(count) / length;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

Result<void> find_secret(std::string_view text) {
    const Patterns& compiled = patterns();
    Scratch& local = scratch();
    for (const Pattern& pattern : compiled.credentials)
        if (pattern.search(text, 0, local.data)) return fail(std::string(kSecretRefusal));
    if (has_random_looking_assignment(text, compiled, local))
        return fail(std::string(kSecretRefusal));
    return {};
}

}  // namespace orvane::guard
