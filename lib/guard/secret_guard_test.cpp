#include "guard/secret_guard.hpp"

#include "core/product.hpp"
#include "platform/process.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvane::guard {
namespace {

const std::string k16 = "Ab3dE5fG7hJ9kL1m";  // sixteen token characters
const std::string k15 = k16.substr(0, 15);
const std::string jwt_head = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.";

bool refused(std::string_view text) {
    auto verdict = find_secret(text);
    if (verdict)
        return false;
    EXPECT_EQ(verdict.error().text, kSecretRefusal);
    return true;
}

struct Case {
    std::string text;
    bool refused;
};

TEST(FindSecret, PatternsAndTheirBoundaries) {
    const std::string prefix(product::kKeyPrefix);
    const std::vector<Case> cases = {
        {"", false},
        {"plain text, nothing to hide", false},
        // private keys: the exact begin marker of any key type, anywhere in a line
        {"key: -----BEGIN RSA PRIVATE KEY----- tail", true},
        {"-----BEGIN PRIVATE KEY-----", true},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", true},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", true},
        {"-----BEGIN PUBLIC KEY-----", false},
        {"-----BEGIN CERTIFICATE-----", false},
        {"-----begin rsa private key-----", false},
        {"-----BEGIN RSA  PRIVATE KEY-----", false},
        {"----BEGIN PRIVATE KEY-----", false},
        // AWS access key ids: exactly 16 characters between word boundaries
        {"id AKIAABCDEFGHIJKLMNOP end", true},
        {"ASIAABCDEFGHIJKLMNOP", true},
        {"AKIAABCDEFGHIJKLMNO", false},
        {"AKIAABCDEFGHIJKLMNOPQ", false},
        {"xAKIAABCDEFGHIJKLMNOP", false},
        {"AKIAABCDEFGHIJKLMNOP-", true},
        {"AKIAABCDEFGHIJKLMNOPé", false},  // a letter of any script continues the word
        {"AKIAabcdefghijklmnop", false},
        // prefixed tokens: 16 characters decide; a word boundary is needed before
        {prefix + k16, true},
        {prefix + k15, false},
        {"ghp_" + k16, true},
        {"gho_" + k16, true},
        {"ghu_" + k16, true},
        {"ghs_" + k16, true},
        {"ghr_" + k16, true},
        {"ghx_" + k16, false},
        {"github_pat_" + k16, true},
        {"sk-" + k16, true},
        {"xoxb-" + k16, true},
        {"xoxa-" + k16, true},
        {"xoxp-" + k16, true},
        {"xoxr-" + k16, true},
        {"xoxs-" + k16, true},
        {"hf_" + k16, true},
        {"ghp_" + k15, false},
        {"sk-" + k15 + " and more", false},
        {"aghp_" + k16, false},
        {"_ghp_" + k16, false},
        {"1ghp_" + k16, false},
        {"жghp_" + k16, false},
        {"GHP_" + k16, false},
        {"-ghp_" + k16, true},
        {"token=\"sk-" + k16 + "\"", true},
        {"sk-" + k15 + "-", true},
        // JSON Web Tokens
        {jwt_head + "abcdefghij0123456789", true},
        {"Bearer: " + jwt_head + "abcdefghij0123456789-_", true},
        {jwt_head + "abcdefghij012345678", false},
        {"eyJ.eyJzdWIiOiIxIn0.abcdefghij0123456789", false},
        {"xeyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abcdefghij0123456789", false},
        // bearer headers, case folded, no word boundary needed
        {"Authorization: Bearer " + k16, true},
        {"AUTHORIZATION:bEaReR\t" + k16, true},
        {"xauthorization:  bearer " + k16, true},
        {"authorization: bearer\u00a0" + k16, true},  // Unicode white space
        {"authorization: bearer " + k15, false},
        {"authorization: bearer" + k16, false},
        {"authorization: basic " + k16, false},
        // secret-named settings with a random-looking value
        {"password = \"aB3$xY9!qW2#\"", true},  // twelve different bytes: 3.58
        {"password = \"aB3$xY9!qW2\"", false},  // eleven: never examined
        {"password=" + std::string(64, 'a'), false},
        {"db_password: abcdefghijab", true},   // ten differ, two twice: 3.2516
        {"db_password: abcabcdefghi", false},  // nine differ, three twice: 3.085
        {"secret=1122334455667890", true},     // exactly 3.25
        {"SECRET_KEY = 'aB3$xY9!qW2#'", true},
        {"{\"api_key\": \"aB3xY9qW2zK7mP4\"}", true},
        {"apikey='aB3xY9qW2zK7mP4'", true},
        {"my_api-key: aB3xY9qW2zK7mP4", true},
        {"api-key= aB3xY9qW2zK7mP4", true},
        {"Access_Token :\t aB3xY9qW2zK7mP4", true},
        {"пароль_token = aB3xY9qW2zK7mP4", true},  // letters of any script
        {"api_token2 = aB3xY9qW2zK7mP4", false},   // a digit in the name
        {"x9api-key = aB3xY9qW2zK7mP4", false},
        {"token-name = aB3xY9qW2zK7mP4", false},
        {"tokens aB3xY9qW2zK7mP4", false},        // no ':' or '='
        {"password = abc;defghijklmnop", false},  // ';' ends the value
        {"password = abcdefghijk,lmnopqrstuv", false},
        {"password = 'aaaaaaaaaaaaa' token = 'aB3$xY9!qW2#'", true},
        {"monkey = aB3xY9qW2zK7mP4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refused(c.text), c.refused) << c.text;
}

TEST(FindSecret, EntropyIsMeasuredOverBytes) {
    EXPECT_DOUBLE_EQ(byte_entropy(""), 0);
    EXPECT_DOUBLE_EQ(byte_entropy("aaaa"), 0);
    EXPECT_DOUBLE_EQ(byte_entropy("1122334455667890"), 3.25);
    EXPECT_NEAR(byte_entropy("abcdefghijab"), 3.2516, 1e-4);
    EXPECT_DOUBLE_EQ(byte_entropy("ж"), 1);  // two different bytes
}

TEST(FindSecret, TakesAnyBytesAndLongRunsOfKeyWords) {
    EXPECT_TRUE(refused("\xff\xfe password = 'aB3$xY9!qW2#' \xc3"));
    EXPECT_FALSE(refused("\xff\xfe\xc3\x28 plain"));
    std::string words;
    for (int i = 0; i < 50'000; ++i)
        words += "token";
    EXPECT_FALSE(refused(words + " = short"));
    EXPECT_TRUE(refused(words + " = aB3$xY9!qW2#"));
    EXPECT_FALSE(refused(std::string(1 << 20, 'x') + "api"));
}

// Texts far longer than any limit of the engine's own: every scan is read to the end in
// linear work, a clean text passes and a secret at the very end is still found.
TEST(FindSecret, ReadsLongRunsOfLettersToTheEnd) {
    for (const std::size_t letters : {10'000'000u, 50'000'000u}) {
        std::string text(letters, 'a');
        EXPECT_FALSE(refused(text)) << letters;
        text += " token = aB3$xY9!qW2#";
        EXPECT_TRUE(refused(text)) << letters;
        text.assign(letters, 'a');
        text += "token= ";
        EXPECT_FALSE(refused(text)) << letters;
    }
    std::string words = "-----BEGIN ";
    while (words.size() < 10'000'000)
        words += "RSA ";
    EXPECT_FALSE(refused(words));
    EXPECT_TRUE(refused(words + "PRIVATE KEY-----"));
}

TEST(FindSecret, SharedByThreads) {
    std::vector<std::thread> threads;
    std::vector<int> hits(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&hits, t] {
            for (int i = 0; i < 200; ++i)
                hits[t] += !find_secret("ghp_" + k16) + !find_secret("ghp_" + k15).has_value();
        });
    for (auto& thread : threads)
        thread.join();
    for (int count : hits)
        EXPECT_EQ(count, 200);
}

// The assignment pattern is written possessively so that it stays linear; this compares it
// with the plain form of the same rule on random texts built from the pieces that matter.
class PlainAssignment {
public:
    PlainAssignment() {
        const std::string_view source = R"((?i)\b[\p{L}_]*(?:api[_-]?key|secret|token|password)[\p{L}_]*)"
                                        R"(['"]?\s*[:=]\s*['"]?([^\s"';,]{12,}))";
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), PCRE2_UTF | PCRE2_UCP, &error,
                              &offset, nullptr);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    ~PlainAssignment() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    bool refuses(std::string_view text) const {
        std::size_t start = 0;
        while (pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0, data_, nullptr) >=
               0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
            if (byte_entropy(text.substr(ov[2], ov[3] - ov[2])) >= 3.25)
                return true;
            start = ov[1];
        }
        return false;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

TEST(FindSecret, AssignmentsAgreeWithThePlainRule) {
    const PlainAssignment plain;
    const char* pieces[] = {"api",      "-",      "_",    "key",    "Key",   "token",  "SECRET",
                            "pass",     "word",   "9",    " ",      "\t",    "=",      ":",
                            "'",        "\"",     ";",    "x",      "Ж",     "é",      "aB3xY9qW2zK7",
                            "abcdefgh", "\u00a0", "\xff", "\u017f", "ecret", "\u212a", "ey",
                            "\n",       ","};
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1), length(1, 24);
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        if (text.find('\xff') != std::string::npos)
            continue;  // the plain form needs UTF-8
        ASSERT_EQ(!find_secret(text).has_value(), plain.refuses(text)) << text;
    }
}

TEST(FindSecret, AgreesWithPythonsRegularExpressions) {
    platform::Command oracle{.program = "/usr/bin/python3", .timeout = std::chrono::seconds(60)};
    oracle.args = {ORVANE_SOURCE_DIR "/tests/support/secret_oracle.py", "20000"};
    oracle.env = platform::Environment::inherit();
    auto run = platform::run_process(oracle);
    ASSERT_TRUE(run && run->exit.success()) << (run ? run->err.bytes : run.error().text);
    std::string_view out = run->out.bytes;
    int cases = 0, refusals = 0;
    while (!out.empty()) {
        const auto verdict_end = out.find('\0'), text_end = out.find('\0', verdict_end + 1);
        ASSERT_NE(text_end, std::string_view::npos);
        const bool python_refuses = out.substr(0, verdict_end) == "1";
        const std::string_view text = out.substr(verdict_end + 1, text_end - verdict_end - 1);
        ASSERT_EQ(!find_secret(text).has_value(), python_refuses) << text;
        ++cases;
        refusals += python_refuses;
        out.remove_prefix(text_end + 1);
    }
    EXPECT_EQ(cases, 20000);
    EXPECT_GT(refusals, 500);  // both verdicts are well represented
}

}  // namespace
}  // namespace orvane::guard
