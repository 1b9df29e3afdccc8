// Our parser against Node's URL (the WHATWG implementation browsers' tests are run on):
// the edge rows of the address rules that build on it, then seeded random strings put
// together from the pieces where parsers tend to differ. One node run answers them all.
#include "url/url.hpp"

#include "platform/process.hpp"
#include "platform/program_lookup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace orvane::url {
namespace {

using Case = std::pair<std::string, std::optional<std::string>>;  // input, base

// Builds the fixed list. The addresses in the first loop go in without a base; the second loop
// crosses 15 references with 4 bases, which adds 60 cases. The caller puts these ahead of the
// random ones, so they are compared before mismatches on random input can end the run.
std::vector<Case> table_cases() {
    std::vector<Case> cases;
    for (const char* input : {
             // Git address rules
             "https://GitHub.com/Team/Repo.git/",
             " https://github.com/a/b ",
             "https://user@github.com/a/b",
             "https://:p@github.com/a/b",
             "https://h/a/b?",
             "https://h/a/b#",
             "http://h/a/b",
             "git://h/a/b",
             "ssh://git@host:2222/a/b.git",
             "ssh://host/a/b",
             "ssh://git:pw@host/a/b",
             "ssh://git@host/a/b?x",
             "ssh://-oProxyCommand=x@host/a/b",
             "ssh://git@-host/a/b",
             "ssh://git@git.example.org//a//b",
             "ssh://git@host/команда/проект.git",
             "ssh://git@[::1]/a/b",
             "ssh://git@ho%41st/a/b",
             "ssh://git@host:/a/b",
             "ssh://git@host:22/a/b",
             "ssh://GIT@HOST/A/B",
             // site addresses
             "HTTPS://Example.COM/a/../b",
             "https://example.com/%2e%2e/x",
             "localhost:8080",
             "http://localhost:8080/",
             "http://127.0.0.1/",
             "http://[::1]:3000/",
             "ftp://example.com/",
             "file:///etc/passwd",
             "example.com",
             "https://a:b@c/",
             "javascript:alert(1)",
             "data:text/html,<b>",
             "about:blank",
             // host forms
             "http:example.com",
             "http:/example.com",
             "http:\\\\example.com\\x",
             "http://0x7f.1/",
             "http://0x7f.0x0.0x0.0x1/",
             "http://0177.1/",
             "http://127.1/",
             "http://2130706433/",
             "http://4294967296/",
             "http://1.2.3.4.5/",
             "http://1.2.3.09/",
             "http://09.1/",
             "http://0x/",
             "http://foo.0x/",
             "http://foo.1/",
             "http://1.2.3.4./",
             "http://1.2.3.4../",
             "http://[0:0::1]/",
             "http://[::ffff:1.2.3.4]/",
             "http://[1:2:3:4:5:6:7:8:9]/",
             "http://[::1.2.3.4x]/",
             "http://[1::2::3]/",
             "http://[:1]/",
             "http://%41.com/",
             "http://%zz.com/",
             "http://a%2Eb/",
             "http://%ef%bc%85/",
             "http://пример.рф/путь?запрос#якорь",
             "http://ＥＸＡＭＰＬＥ.com/",
             "http://😀.com/",
             "http://xn--e28h.com/",
             "http://xn--a.com/",
             "http://a\u200db.com/",
             "http://a\u200cb.com/",
             "http://-a-.com/",
             "http://a--b.com/",
             "http://ab--cd.com/",
             "http://a..b/",
             "http://./",
             "http://\u00ad/",
             "http://faß.de/",
             "http://\u05d0\u0663/",
             "http://\u0663/",
             "http://a_b.com/",
             "http://a b/",
             "http://a%20b/",
             "sc://a b/",
             "sc://a%20b/",
             "sc://ÿ/",
             "sc://[::1]/",
             "sc://[x]/",
             // ports
             "https://x:65535/",
             "https://x:65536/",
             "https://x:0/",
             "https://x:443/",
             "http://x:00080/",
             "https://x:/",
             "https://x:1a/",
             "sc://x:65536/",
             "sc://:1/",
             // paths, queries, fragments
             "http://a/b c?d e#f g",
             "http://a/\"<>`{}|^",
             "http://a/?'\"<>`",
             "sc://a/?'\"",
             "http://a/#\"<>`",
             "http://a/%2e/%2E%2e/./../x",
             "file:///C|/x/../..",
             "file://localhost/x",
             "file://host/C:/x",
             "file:c:\\x",
             "file:/C|\\..\\..",
             "file:///\\\\server/x",
             "mailto:a b@c",
             "a:b ?c",
             "a: b",
             "web+demo:/.//not-a-host/",
             "web+demo://h//p",
             "non-spec:/..//p",
             "https://a/b?#",
             "https://a/b?",
             "x:\x01\x7f",
             "http://a/\x01\x7f\u00e9",
             "http://\t\na\r/\tb\n",
             "  \x01http://a/\x1f ",
         })
        cases.emplace_back(input, std::nullopt);
    // Relative references.
    for (const char* input : {"d", "../../../d", "/d", "//o.org/x", "?z", "#g", "", "https:x", "http:d", "\\\\h\\p",
                              "..", "./", "C|/x", ";x", "//[::1]:99"})
        for (const char* base : {"http://example.com/a/b/c?q#f", "file:///C:/a/b", "sc://h/a/b", "mailto:x@y"})
            cases.emplace_back(input, base);
    return cases;
}

// Builds inputs from a scheme and 1 to 10 pieces, with no regard for whether the result is a valid
// URL. The draws all come from one generator, so adding an entry to an array, or changing the
// order of the draws, changes the cases.
std::vector<Case> random_cases(std::size_t count) {
    static const char* const kSchemes[] = {
        "http:", "https:", "HTTP:", "file:", "ssh:", "ws:", "ftp:", "a:", "web+demo:", "", "javascript:", "blob:"};
    // Every piece is whole UTF-8 text, and so is any joining of them. That is needed because
    // dump() throws on invalid UTF-8, both for the request and for the labels.
    static const char* const kPieces[] = {
        "//",  "/",    "\\",        "?",        "#",     "@",    ":",       "[",      "]",        ".",
        "..",  "%2e",  "%41",       "%",        "%zz",   "0x7f", "127",     "1",      "08",       "0",
        "255", "256",  "[::1]",     "[1:2::3]", "::",    "ffff", "1.2.3.4", "xn--",   "xn--e28h", "пример",
        "рф",  "Ｅｘ", "😀",        "\u200d",   " ",     "\t",   "example", "com",    "a",        "B",
        "C:",  "c|",   "localhost", "user",     "pass",  "~",    "^",       "`",      "{",        "|",
        "'",   "\"",   "<",         "65535",    "65536", "\x01", "\x7f",    "\u00ad", "ß",        "-",
        "_",   "+",    "=",         "&",        "%00",   "%2F",  "\u00e9",  "\u05d0",
    };
    static const char* const kBases[] = {"http://example.com/a/b?c#d", "file:///C:/x/y", "sc://h/p", "about:blank",
                                         "http://[::1]:8080/x"};
    // A fixed seed gives the same inputs on every run, so a failure can be repeated. The output of
    // mt19937 is laid down by the C++ standard, and taking it modulo the array size avoids the
    // library distributions, whose results may differ between implementations.
    std::mt19937 rng(20261217);
    auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
    std::vector<Case> cases;
    for (std::size_t i = 0; i < count; ++i) {
        std::string input = pick(kSchemes);
        for (std::size_t n = 1 + rng() % 10; n > 0; --n)
            input += pick(kPieces);
        std::optional<std::string> base;
        if (rng() % 4 == 0)
            base = pick(kBases);
        cases.emplace_back(std::move(input), std::move(base));
    }
    return cases;
}

// Sends all cases as one JSON array of [input, base] pairs, with null for no base, as the input of
// the node process, and reads an array of answers from its output. An answer is null where node
// refuses the input. On failure an EXPECT records why and the result is a null json value of size
// 0, which the caller's size check turns into the end of the test.
nlohmann::json ask_node(const std::vector<Case>& cases) {
    nlohmann::json request = nlohmann::json::array();
    for (const auto& [input, base] : cases)
        request.push_back({input, base ? nlohmann::json(*base) : nlohmann::json(nullptr)});
    const std::string body = request.dump();
    auto node = platform::find_program("node");
    // EXPECT doesn't leave the function, and ASSERT can't be used in one that returns a value. The
    // check is therefore repeated to return early.
    EXPECT_TRUE(node) << "node is needed as the oracle";
    if (!node)
        return {};
    // The script comes from the source tree, so the test doesn't depend on the directory it is
    // started in. The environment is passed on, and the run is limited to 60 seconds.
    platform::Command command{.program = *node,
                              .args = {ORVANE_SOURCE_DIR "/tests/support/url_oracle.js"},
                              .env = platform::Environment::inherit(),
                              .input = body,
                              .timeout = std::chrono::seconds(60)};
    auto run = platform::run_process(command);
    EXPECT_TRUE(run && run->exit.success()) << (run ? run->err.bytes : run.error().text);
    if (!run || !run->exit.success())
        return {};
    return nlohmann::json::parse(run->out.bytes);
}

// Node 20's URL (ada 2.9) departs from the standard in four places, where our parser
// keeps the standard (see url_test.cpp) and the case is not compared:
// - a reference without a scheme against a base with an opaque path fails unless it
//   starts with "#"; Node resolves "x#" against "about:blank";
// - a ".." that empties a non-special path leaves the path "/" ("sc://h/.." is
//   "sc://h/"); Node drops that last slash;
// - Node applies no Bidi rule to labels with right-to-left characters: it accepts
//   "http://٣/" (a label may not start with an Arabic-Indic digit) and "http://aא/"
//   (left-to-right and right-to-left letters in one label);
// - Node keeps "xn--" labels that UTS #46 refuses: Punycode that does not decode, or that
//   decodes to nothing or to plain ASCII ("xn--e28h-", "xn--xn--").
bool node_departs_from_standard(const Case& c, const Result<Url>& ours, const nlohmann::json& node) {
    auto contains = [&](std::string_view piece) { return c.first.find(piece) != std::string::npos; };
    // Only cases that we refuse and node accepts qualify. The match is on the wording of our
    // error, so rewording that message brings these cases back as mismatches.
    if (!ours && !node.is_null() && ours.error().text.find("converted to ASCII") != std::string::npos &&
        (contains("\u05d0") || contains("\u0663") || contains("xn--")))
        return true;
    // The base is parsed again here because the case holds only its text. An empty reference, such
    // as "" against "mailto:x@y", counts as well as one beginning with anything but "#".
    if (c.second && !ours && !node.is_null()) {
        auto base = parse_url(*c.second);
        std::size_t start = 0;  // leading controls and spaces are not part of the reference
        while (start < c.first.size() && static_cast<unsigned char>(c.first[start]) <= 0x20)
            ++start;
        return base && base->has_opaque_path && (start == c.first.size() || c.first[start] != '#');
    }
    // The null test comes before the lookup, as a null json value has no members and reading one
    // would throw. Here both sides accept the input and node's path is "" where ours is "/".
    return ours && !node.is_null() && !ours->is_special() && !ours->has_opaque_path && ours->pathname() == "/" &&
           node["pathname"] == "";
}

std::string port_text(const Url& url) { return url.port ? std::to_string(*url.port) : ""; }

TEST(ParseUrlAgainstNode, AgreesOnEdgeRowsAndRandomInputs) {
    std::vector<Case> cases = table_cases();
    std::vector<Case> random = random_cases(4000);
    cases.insert(cases.end(), random.begin(), random.end());
    const nlohmann::json answers = ask_node(cases);
    // Answers are matched to cases by index, so a missing one would shift all that follow. ASSERT
    // stops here, before any is read.
    ASSERT_EQ(answers.size(), cases.size());

    std::size_t parsed = 0, mismatches = 0;
    // The limit keeps a broad failure readable. It is checked between cases only, and a case can
    // add one mismatch for each differing part, so the total may pass 20.
    for (std::size_t i = 0; i < cases.size() && mismatches < 20; ++i) {
        const auto& [input, base_text] = cases[i];
        // Declared outside the if because the parser only borrows the base through a pointer. The
        // base texts have to parse, since the result is used directly.
        std::optional<Url> base;
        if (base_text)
            base = *parse_url(*base_text);
        auto ours = parse_url(input, base ? &*base : nullptr);
        const nlohmann::json& node = answers[i];
        if (node_departs_from_standard(cases[i], ours, node))
            continue;
        const std::string label = "input " + nlohmann::json(input).dump() + (base_text ? " base " + *base_text : "");
        // True when just one side refuses. Where both refuse, the case agrees and has no parts to
        // compare; the error texts are not matched.
        if (node.is_null() != !ours.has_value()) {
            ++mismatches;
            ADD_FAILURE() << label << ": node " << (node.is_null() ? "refuses" : "accepts " + node.dump()) << ", we "
                          << (ours ? "accept " + ours->href() : "refuse: " + ours.error().text);
            continue;
        }
        if (!ours)
            continue;
        ++parsed;
        // The names are the keys looked up in node's answer. Query and fragment have no row of
        // their own, but href contains both.
        const std::pair<const char*, std::string> parts[] = {
            {"href", ours->href()},         {"hostname", ours->hostname()}, {"port", port_text(*ours)},
            {"pathname", ours->pathname()}, {"origin", ours->origin()},     {"username", ours->username},
            {"password", ours->password},
        };
        for (const auto& [name, value] : parts)
            if (node[name].get<std::string>() != value) {
                ++mismatches;
                ADD_FAILURE() << label << ": " << name << " node " << node[name] << " ours "
                              << nlohmann::json(value).dump();
            }
    }
    // Guards against a run that agrees only because both sides refuse nearly everything. It can
    // also fail as a consequence when the mismatch limit ends the loop early.
    EXPECT_GT(parsed, cases.size() / 4) << "the random inputs should mostly parse";
}

}  // namespace
}  // namespace orvane::url
