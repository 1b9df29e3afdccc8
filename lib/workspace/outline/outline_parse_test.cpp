#include "workspace/outline/outline_parse.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::workspace {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(ORVANE_SOURCE_DIR) / "lib/workspace/outline/testdata";

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// "line kind name" per declaration, as listed in the samples' .outline files.
std::string render(const std::vector<Span>& spans, std::string_view text) {
    std::string out;
    for (const Span& span : spans)
        out += std::to_string(span.line) + " " + span.kind + " " +
               std::string(text.substr(span.start, span.end - span.start)) + "\n";
    return out;
}

TEST(OutlineParse, SampleOfEveryLanguageGivesItsExpectedOutline) {
    const char* samples[] = {"sample.go", "sample.js", "sample.py", "sample.rs", "sample.ts", "sample.tsx"};
    for (const char* name : samples) {
        const std::string text = slurp(kSamples / name);
        ASSERT_FALSE(text.empty()) << name;
        const auto grammar = grammar_for_path(name);
        ASSERT_TRUE(grammar) << name;
        const auto spans = parse_outline_spans(*grammar, text);
        ASSERT_TRUE(spans) << name << ": " << spans.error().text;
        EXPECT_EQ(render(*spans, text), slurp(kSamples / (std::string(name) + ".outline"))) << name;
    }
}

TEST(OutlineParse, GrammarIsChosenByTheLastNamesExactExtension) {
    struct Case {
        const char* path;
        std::optional<Grammar> grammar;
    };
    const Case cases[] = {
        {"main.go", Grammar::go},
        {"a.js", Grammar::javascript},
        {"a.jsx", Grammar::javascript},
        {"a.mjs", Grammar::javascript},
        {"a.cjs", Grammar::javascript},
        {"src/app.py", Grammar::python},
        {"src\\lib.rs", Grammar::rust},
        {"x.d.ts", Grammar::typescript},
        {"a.mts", Grammar::typescript},
        {"a.cts", Grammar::typescript},
        {"Button.test.tsx", Grammar::tsx},
        {"dir/a.rs/", Grammar::rust},
        {"a.py/.", Grammar::python},
        {"..rs", Grammar::rust},
        {"Makefile", std::nullopt},
        {".rs", std::nullopt},
        {"a.RS", std::nullopt},
        {"notes.txt", std::nullopt},
        {"a.", std::nullopt},
        {"..", std::nullopt},
        {"a.rs/Makefile", std::nullopt},
        {"", std::nullopt},
        {"src.py/", Grammar::python},
        {"a.py.bak", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grammar_for_path(c.path), c.grammar) << c.path;
}

TEST(OutlineParse, EmptyTextHasNoDeclarations) {
    for (Grammar g :
         {Grammar::go, Grammar::javascript, Grammar::python, Grammar::rust, Grammar::typescript, Grammar::tsx}) {
        const auto spans = parse_outline_spans(g, "");
        ASSERT_TRUE(spans);
        EXPECT_TRUE(spans->empty());
    }
}

TEST(OutlineParse, StopsAtTheFirstThousandDeclarations) {
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "def f" + std::to_string(i) + "():\n    pass\n";
    const auto spans = parse_outline_spans(Grammar::python, text);
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->size(), kMaxOutlineSpans);
    EXPECT_EQ(text.substr(spans->front().start, spans->front().end - spans->front().start), "f0");
    EXPECT_EQ(text.substr(spans->back().start, spans->back().end - spans->back().start), "f999");
    EXPECT_EQ(spans->back().line, 1999u);
}

TEST(OutlineParse, SyntaxErrorsKeepWhatWasRecognised) {
    const std::string text = "fn good() {}\nfn broken( {\nstruct Later { a: u8 }\n";
    const auto spans = parse_outline_spans(Grammar::rust, text);
    ASSERT_TRUE(spans);
    ASSERT_FALSE(spans->empty());
    EXPECT_EQ(render({spans->front()}, text), "1 function good\n");
}

TEST(OutlineParse, OffsetsAreBytesOfTheUtf8Text) {
    const std::string text = "# Ünïcödé\ndef größe():\n    pass\n";
    const auto spans = parse_outline_spans(Grammar::python, text);
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->size(), 1u);
    EXPECT_EQ(render(*spans, text), "2 function größe\n");
}

}  // namespace
}  // namespace orvane::workspace
