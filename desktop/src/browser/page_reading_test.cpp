// Script evaluation, page reading, links and labels over the host's recording fakes.
#include "core/json_writer.hpp"
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/label_match.hpp"
#include "desktop/src/browser/page_reading.hpp"
#include "desktop/src/browser/page_scripts.hpp"
#include "desktop/testing/context_fixture.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

namespace orvane::desktop::browser {
namespace {

using namespace std::chrono_literals;
using commands::fake::ContextFixture;
using host::ScriptReply;

constexpr std::string_view kLive = "web-preview-live";

// The raw answer of a script whose completion value is the string `text`.
ScriptReply string_answer(std::string_view text) {
    std::string literal;
    core::json::write_string(literal, text);
    return {ScriptReply::Kind::value, literal};
}

// The error's text, or "decoded": an answer too large to print whole stays out of the report.
std::string error_text(const Result<std::string>& answer) { return answer ? "decoded" : answer.error().text; }

class PageReading : public ::testing::Test {
protected:
    PageReading() { EXPECT_TRUE(fixture_.windows.open_preview({.label = std::string(kLive), .uri = "about:blank"})); }

    template <class T>
    T run(asio::awaitable<T> work) {
        return asio::co_spawn(fixture_.runtime.executor(), std::move(work), asio::use_future).get();
    }
    Result<std::string> eval(std::string text, EvalLimits limits = {}) {
        return run(eval_in_preview(fixture_.windows, kLive, std::move(text), limits));
    }
    Result<BrowserPage> read(std::optional<std::string> expected, std::optional<std::string> previous,
                             int attempts = 30) {
        auto parse = [](const std::optional<std::string>& text) -> std::optional<url::Url> {
            if (!text)
                return std::nullopt;
            return *url::parse_url(*text);
        };
        return run(read_preview_page(fixture_.windows, kLive, parse(expected), parse(previous),
                                     {.attempts = attempts, .pause = 1ms}));
    }
    // The page reader answers `page` for the window at `address`.
    void page_at(const std::string& address, std::string_view page) {
        fixture_.windows.answer_script(reader_call(address), string_answer(page));
    }
    std::size_t reads() const { return fixture_.windows.evaluations().size(); }

    ContextFixture fixture_;
};

TEST_F(PageReading, EvaluationAnswersByKindAndSize) {
    fixture_.windows.answer_script("string", string_answer(R"({"a":1})"));
    fixture_.windows.answer_script("bool", ScriptReply{ScriptReply::Kind::value, "true"});
    fixture_.windows.answer_script("threw", ScriptReply{ScriptReply::Kind::failed, "TypeError: x"});
    fixture_.windows.answer_script("gone", ScriptReply{ScriptReply::Kind::gone, "the view is gone"});
    fixture_.windows.answer_script("lone", ScriptReply{ScriptReply::Kind::value, R"("\ud83d")"});
    fixture_.windows.answer_script("fits", string_answer(std::string(65'534, 'x')));
    fixture_.windows.answer_script("over", string_answer(std::string(65'535, 'x')));
    fixture_.windows.answer_script("escapes", string_answer(std::string(32'768, '"')));
    EXPECT_EQ(eval("string").value(), R"({"a":1})");
    EXPECT_EQ(eval("bool").value(), "true");
    EXPECT_EQ(eval("threw").value(), "null");
    EXPECT_EQ(eval("gone").error().text, "channel closed");
    EXPECT_EQ(eval("lone").value(), R"("\ud83d")");  // not a string the strict reader takes: as it stands
    EXPECT_EQ(eval("fits").value().size(), 65'534u);
    EXPECT_EQ(error_text(eval("over")), std::string(kAnswerTooLarge));
    EXPECT_EQ(error_text(eval("escapes")), std::string(kAnswerTooLarge));  // 2 + 2 * 32,768 bytes
    EXPECT_EQ(run(eval_in_preview(fixture_.windows, "nowhere", "1")).error().text, "No window labelled nowhere");
    for (const auto& evaluation : fixture_.windows.evaluations())
        EXPECT_EQ(evaluation.world, kScriptWorld);
}

TEST_F(PageReading, ALateAnswerIsDroppedAfterTheTimeRanOut) {
    fixture_.windows.on_script([](std::string_view, const std::string&) { return std::nullopt; });
    EXPECT_EQ(eval("slow", {.time = 50ms}).error().text, std::string(kNoAnswerInTime));
    EXPECT_TRUE(fixture_.windows.answer_pending(string_answer("late")));
    fixture_.windows.on_script({});
    fixture_.windows.answer_script("next", string_answer("fresh"));
    EXPECT_EQ(eval("next").value(), "fresh");
}

TEST_F(PageReading, AcceptsTheExpectedPageAndWaitsOutTheOldOne) {
    const std::string page = R"({"title":"T","text":"body","links":[)"
                             R"({"label":"Here","address":"https://site.test/b"},)"
                             R"({"label":"Away","address":"https://other.test/"},)"
                             R"({"label":"Port","address":"https://site.test:8443/"},)"
                             R"({"label":"Mail","address":"mailto:a@site.test"}],"location":"forged"})";
    page_at("https://site.test/new?q=1#f", page);
    page_at("https://site.test/old", page);
    fixture_.windows.script_uris(std::string(kLive),
                                 {"https://site.test/old", "https://site.test/old", "https://site.test/new?q=1#f"});
    auto read_page = read("https://site.test/new", "https://site.test/old");
    ASSERT_TRUE(read_page) << read_page.error().text;
    EXPECT_EQ(write_browser_page(*read_page),
              R"({"location":"https://site.test/new?q=1#f","url":"https://site.test/new","title":"T","text":"body",)"
              R"("links":[{"label":"Here"}]})");
    ASSERT_EQ(read_page->links.size(), 1u);
    EXPECT_EQ(read_page->links[0].address, "https://site.test/b");
    EXPECT_EQ(reads(), 1u);  // the old page was never read
}

TEST_F(PageReading, AnUpgradeToHttpsIsTheSameSiteOnceSeenTwice) {
    page_at("https://site.test/", R"({"title":"","text":"","links":[]})");
    fixture_.windows.script_uris(std::string(kLive), {"https://site.test/"});
    auto upgraded = read("http://site.test/", std::nullopt);
    ASSERT_TRUE(upgraded) << upgraded.error().text;
    EXPECT_EQ(upgraded->location, "https://site.test/");
    EXPECT_EQ(reads(), 2u);

    fixture_.windows.script_uris(std::string(kLive), {"https://other.test/"});
    EXPECT_EQ(read("http://site.test/", std::nullopt, 5).error().text, std::string(kPageNotLoaded));
    fixture_.windows.script_uris(std::string(kLive), {"https://site.test:8443/"});
    EXPECT_EQ(read("http://site.test/", std::nullopt, 5).error().text, std::string(kPageNotLoaded));
    EXPECT_EQ(reads(), 2u);
}

TEST_F(PageReading, MalformedAnswersAndAMovingPageAreWaitedOut) {
    int asked = 0;
    fixture_.windows.script_uris(std::string(kLive),
                                 {"https://site.test/", "https://site.test/x", "https://site.test/"});
    fixture_.windows.on_script([&](std::string_view, const std::string&) -> std::optional<ScriptReply> {
        switch (asked++) {
        case 0: return string_answer("");
        case 1: return string_answer(R"({"title":"t","text":"x"})");  // no links
        case 2: return string_answer(R"({"title":"t","text":"x","links":[]} x)");
        case 3: return ScriptReply{ScriptReply::Kind::failed, "SyntaxError"};
        default: return string_answer(R"({"title":"t","text":"x","links":[]})");
        }
    });
    auto page = read(std::nullopt, std::nullopt);
    ASSERT_TRUE(page) << page.error().text;
    EXPECT_EQ(asked, 5);
    fixture_.windows.on_script(
        [](std::string_view, const std::string&) { return string_answer(std::string(70'000, 'x')); });
    EXPECT_EQ(read(std::nullopt, std::nullopt).error().text, std::string(kAnswerTooLarge));
}

TEST(LinkLabels, MatchWithoutRegardToCaseAfterTrimming) {
    std::vector<PageLink> links{{"E-Mail", "a"}, {"Войти", "b"}, {"ΟΔΟΣ", "c"}, {"e-mail", "d"}, {"Istanbul", "e"}};
    struct Case {
        const char* asked;
        std::vector<std::string> found;
    };
    const Case cases[] = {{" e-MAIL\u3000", {"a", "d"}}, {"войти", {"b"}}, {"οδος", {"c"}},
                          {"istanbul", {"e"}},           {"ıstanbul", {}}, {"", {}}};
    for (const auto& [asked, expected] : cases) {
        std::vector<std::string> found;
        std::size_t position = 0;
        while (const auto* link = find_link_by_label(links, position, asked))
            found.push_back(link->address);
        EXPECT_EQ(found, expected) << asked;
    }
    EXPECT_EQ(fold_label(" ΟΔΟΣ "), "οδος");
}

TEST(SameOriginLinks, KeepOnlyLinksOfThePagesOwnOrigin) {
    auto page = *url::parse_url("https://site.test/a?q");
    for (const char* kept : {"https://site.test/b", "HTTPS://SITE.test:443/c#x"})
        EXPECT_TRUE(keep_same_origin_link(page, kept));
    for (const char* dropped : {"http://site.test/", "https://site.test:1/", "https://u@site.test/", "/relative",
                                "https://app.orvane.localhost/", "javascript:1"})
        EXPECT_FALSE(keep_same_origin_link(page, dropped)) << dropped;
}

}  // namespace
}  // namespace orvane::desktop::browser
