// PCRE2 notes. The patterns run in UTF mode with Unicode properties (UCP), so \b, \s and
// caseless matching are Unicode-aware (caseless "s" also matches U+017F, "k" also U+212A).
// PCRE2_MATCH_INVALID_UTF lets them run on any bytes without a validity pass per call
// (invalid sequences never match a character). Every pattern is JIT compiled once and then
// only read; the match data and match context are written during a match, so each thread
// keeps its own.
//
// Work. PCRE2 counts every start position and every backtrack of one pcre2_match call
// against a match limit (10 million by default), so a search over a 10 MB text whose
// letters each begin an attempt runs out of it although the work is linear. Each call
// therefore gets a budget in proportion to its text (kStepsPerByte). The patterns keep
// their repetitions bounded or possessive and the key words lead the assignment rule (each
// searched again only once passed), so a scan reads each part of the text a bounded number
// of times and stays well inside that budget: 10 and 50 million letters take the same time
// per byte. Should the engine still fail (a limit, memory), that is an error of the
// guard's own: no offsets are read and the text is refused, the safe side.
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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvane::guard {
namespace {

constexpr double kEntropyThreshold = 3.25;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Engine steps allowed per byte of text and per call. The patterns need a few per byte (one
// attempt at each candidate start plus a bounded look around it); 64 leaves room for
// dense texts while a runaway match still ends in about a second per megabyte.
constexpr std::uint64_t kStepsPerByte = 64;
constexpr std::uint64_t kMinSteps = 10'000'000;  // PCRE2's own default

// How one search ended. `fault` is the engine failing (a limit, memory): not a match, and
// the match data holds nothing to read.
enum class Found : std::uint8_t { miss, hit, fault };

// Escapes a fixed text for use inside a pattern (the product's prefix is a build setting).
std::string quote(std::string_view literal) { return "\\Q" + std::string(literal) + "\\E"; }

// The credential patterns, each with a fixed beginning. Any match of any is a hit.
std::vector<std::string> credential_sources() {
    // Sixteen characters decide a prefixed token, so the repetition is not open-ended.
    const std::string token_tail = "[A-Za-z0-9_-]{16}";
    return {
        // Begin marker of a PEM private key of any type.
        // The key-type words are taken possessively and stop before "PRIVATE KEY-----", so a
        // long run of words is read once and leaves no backtracking state behind (the plain
        // "(?:[A-Z]+ )*" ran out of JIT stack at 10,000 words).
        R"(-----BEGIN (?:(?!PRIVATE KEY-----)[A-Z]++ )*+PRIVATE KEY-----)",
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
constexpr std::string_view kAssignmentSource = R"((?i)\b(?:[\p{L}_]++(?<=api)-(?=key))"
                                               R"(|(?=[\p{L}_]*?(?:api[_-]?key|secret|token|password)))[\p{L}_]*+)"
                                               R"(['"]?\s*[:=]\s*['"]?([^\s"';,]{12,}))";

// The key words alone, one pattern each so that each starts with a fixed letter. "secret"
// is found at its "e" because a caseless "s" has three forms, which defeats fast scanning.
constexpr std::array<std::string_view, 4> kKeyWordSources = {"(?i)api[_-]?key", "(?i)(?<=s)ecret", "(?i)token",
                                                             "(?i)password"};

class Pattern {
public:
    Pattern(std::string_view source, const char* name, uint32_t extra_options = 0) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | extra_options, &error, &offset, nullptr);
        if (code_ == nullptr)
            die(name, error);
        error = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        if (error != 0)
            die(name, error);
    }
    Pattern(Pattern&& other) noexcept : code_(std::exchange(other.code_, nullptr)) {}
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    ~Pattern() { pcre2_code_free(code_); }

    // Searches from `start`; on a hit leaves the offsets in `data`, which are read only
    // then. The context carries the step budget and may limit how far the start of a match
    // may lie.
    Found search(std::string_view text, std::size_t start, pcre2_match_data* data, pcre2_match_context* context) const {
        const int rc =
            pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data, context);
        if (rc >= 0)
            return Found::hit;
        return rc == PCRE2_ERROR_NOMATCH ? Found::miss : Found::fault;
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
    Pattern assignment{kAssignmentSource, "шаблон присваивания секрета", PCRE2_USE_OFFSET_LIMIT};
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

// What a match writes: per thread, sized for the assignment pattern's one group. `plain`
// carries only the step budget; `bounded` also the offset limit of the assignment pattern
// (a pattern compiled without PCRE2_USE_OFFSET_LIMIT refuses a context that sets one).
struct Scratch {
    pcre2_match_data* data = pcre2_match_data_create(2, nullptr);
    pcre2_match_context* plain = pcre2_match_context_create(nullptr);
    pcre2_match_context* bounded = pcre2_match_context_create(nullptr);
    Scratch() {
        if (data == nullptr || plain == nullptr || bounded == nullptr)
            std::abort();  // out of memory
    }
    ~Scratch() {
        pcre2_match_context_free(bounded);
        pcre2_match_context_free(plain);
        pcre2_match_data_free(data);
    }
    void budget_for(std::string_view text) {
        const std::uint64_t steps = std::clamp<std::uint64_t>(kStepsPerByte * (text.size() + 1), kMinSteps, UINT32_MAX);
        pcre2_set_match_limit(plain, static_cast<std::uint32_t>(steps));
        pcre2_set_match_limit(bounded, static_cast<std::uint32_t>(steps));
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
    KeyWordCursor(std::string_view text, const std::vector<Pattern>& key_words, Scratch& scratch)
        : text_(text), key_words_(key_words), scratch_(scratch) {
        next_.fill(0);
    }

    // The smallest position >= from at which some key word was found, or kNone; false when
    // the engine failed.
    bool next(std::size_t from, std::size_t& best) {
        best = kNone;
        for (std::size_t i = 0; i < key_words_.size(); ++i) {
            if (next_[i] != kNone && next_[i] < from) {
                const Found found = key_words_[i].search(text_, from, scratch_.data, scratch_.plain);
                if (found == Found::fault)
                    return false;
                next_[i] = found == Found::hit ? pcre2_get_ovector_pointer(scratch_.data)[0] : kNone;
            }
            best = std::min(best, next_[i]);
        }
        return true;
    }

private:
    std::string_view text_;
    const std::vector<Pattern>& key_words_;
    Scratch& scratch_;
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
//
// The walk back from `hit` never passes `floor`, which only grows, so it reads each byte
// once; the one attempt per key word reads the name run around it and its value.
Found has_random_looking_assignment(std::string_view text, const Patterns& compiled, Scratch& scratch) {
    KeyWordCursor key_words(text, compiled.key_words, scratch);
    std::size_t floor = 0;
    while (floor < text.size()) {
        std::size_t hit = kNone;
        if (!key_words.next(floor, hit))
            return Found::fault;
        if (hit == kNone)
            return Found::miss;
        std::size_t start = hit;
        while (start > floor && may_be_in_name(static_cast<unsigned char>(text[start - 1])))
            --start;
        pcre2_set_offset_limit(scratch.bounded, hit);
        const Found found = compiled.assignment.search(text, start, scratch.data, scratch.bounded);
        if (found == Found::fault)
            return Found::fault;
        if (found == Found::miss) {
            floor = hit + 1;
            continue;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(scratch.data);
        const std::string_view value = text.substr(ovector[2], ovector[3] - ovector[2]);
        if (byte_entropy(value) >= kEntropyThreshold)
            return Found::hit;
        floor = ovector[1];  // the value is at least 12 characters: always past `hit`
    }
    return Found::miss;
}

}  // namespace

double byte_entropy(std::string_view value) noexcept {
    if (value.empty())
        return 0;
    std::array<std::size_t, 256> counts{};
    for (unsigned char byte : value)
        ++counts[byte];
    const double length = static_cast<double>(value.size());
    double entropy = 0;
    for (std::size_t count : counts) {
        if (count == 0)
            continue;
        const double p = static_cast<double>(count) / length;
        entropy -= p * std::log2(p);
    }
    return entropy;
}

Result<void> find_secret(std::string_view text) {
    const Patterns& compiled = patterns();
    Scratch& local = scratch();
    local.budget_for(text);
    // A fault is not a match, but a guard that could not finish cannot let the text pass.
    for (const Pattern& pattern : compiled.credentials)
        if (pattern.search(text, 0, local.data, local.plain) != Found::miss)
            return fail(std::string(kSecretRefusal));
    if (has_random_looking_assignment(text, compiled, local) != Found::miss)
        return fail(std::string(kSecretRefusal));
    return {};
}

}  // namespace orvane::guard
