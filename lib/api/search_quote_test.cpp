/*
 * Checks both halves of fetch_search_quote against the fake cloud. One test inspects the outgoing
 * request down to the body text and the list of header names; the other feeds in prepared replies
 * and checks which are accepted and which error text comes back. Both share the fixture's agent.
 */
#include "api/search_quote.hpp"

#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

namespace orvane::api {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "orv_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";

class SearchQuoteTest : public test::FakeCloudTest {
protected:
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));

    // Prepares one reply and then asks for a quote with fixed settings, so the outcome depends
    // only on `body` and `status`.
    Result<SearchQuote> quote_from(const std::string& body, int status = 200) {
        cloud().reply({{"method", "POST"}, {"path", "/chat/quote"}, {"status", status}, {"body", body}});
        return fetch_search_quote(agent, kKey, Role::coder, std::nullopt, true);
    }
};

TEST_F(SearchQuoteTest, SendsRoleModelAndSwitchWithThreeHeadersOnly) {
    struct Case {
        std::optional<std::string> model;
        bool web_search;
        Role role;
        std::string body;
    };
    // An unset model is sent as an empty text, not as null or a missing key. The body is compared
    // as text, so indentation and key order count too.
    const Case cases[] = {
        {std::nullopt, true, Role::architect, "{\n  \"model\": \"\",\n  \"web_search\": true\n}"},
        {"orvane-large", false, Role::fast, "{\n  \"model\": \"orvane-large\",\n  \"web_search\": false\n}"},
    };
    for (const auto& c : cases) {
        // Without the reset the second round would also see the first round's request, and the
        // count of one below would fail.
        cloud().reset();
        auto quote = fetch_search_quote(agent, kKey, c.role, c.model, c.web_search);
        ASSERT_TRUE(quote) << quote.error().text;
        // The first row asks for web search and still expects false here: the result comes from
        // the reply and is not filled in from the request.
        EXPECT_EQ(*quote, (SearchQuote{35, true, 10, false}));  // answered as the server said
        const auto sent = cloud().requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "POST");
        EXPECT_EQ(sent[0].path, "/api/v1/cli/chat/quote");
        EXPECT_EQ(sent[0].body, c.body);
        std::vector<std::string> names;
        for (const auto& h : sent[0].headers)
            names.push_back(h.name);
        // Compares the complete list in order, so an added, missing or moved header fails the
        // test.
        EXPECT_EQ(names, (std::vector<std::string>{"Host", "Authorization", "X-Orvane-Role", "Content-Type",
                                                   "Content-Length"}));
        EXPECT_EQ(sent[0].header("Idempotency-Key"), std::nullopt);
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + std::string(kKey));
        EXPECT_EQ(sent[0].header("X-Orvane-Role"), std::string(role_name(c.role)));
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json; charset=utf-8");
    }
}

TEST_F(SearchQuoteTest, RepliesAreReadStrictly) {
    struct Case {
        std::string body;
        std::optional<SearchQuote> quote;  // none: the reader's error
    };
    // The refused rows have, in order, a missing member, a null, a fraction, a repeated key and a
    // number in place of a boolean. Negative prices are accepted.
    const Case cases[] = {
        {R"({"price_kopecks":1,"search_available":false,"search_kopecks":2,"web_search":true,"extra":[1]})",
         SearchQuote{1, false, 2, true}},
        {R"({"price_kopecks":-7,"search_available":true,"search_kopecks":-1,"web_search":false})",
         SearchQuote{-7, true, -1, false}},
        {R"({"price_kopecks":1,"search_available":false,"web_search":true})", std::nullopt},
        {R"({"price_kopecks":null,"search_available":false,"search_kopecks":2,"web_search":true})", std::nullopt},
        {R"({"price_kopecks":1.5,"search_available":false,"search_kopecks":2,"web_search":true})", std::nullopt},
        {R"({"price_kopecks":1,"price_kopecks":1,"search_available":false,"search_kopecks":2,"web_search":true})",
         std::nullopt},
        {R"({"price_kopecks":1,"search_available":0,"search_kopecks":2,"web_search":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto quote = quote_from(c.body);
        if (c.quote) {
            ASSERT_TRUE(quote) << c.body << ": " << quote.error().text;
            EXPECT_EQ(*quote, *c.quote) << c.body;
        } else {
            ASSERT_FALSE(quote) << c.body;
            // The position suffix shows that the error came from the JSON reader and not from the
            // HTTP exchange.
            EXPECT_NE(quote.error().text.find(" at line 1 column "), std::string::npos) << quote.error().text;
        }
    }
    // For a failed status the message in the error body is passed on; a body that is not JSON
    // gives the general text with the status code.
    EXPECT_EQ(quote_from(R"({"error":{"message":"Нужен вход"}})", 401).error().text, "Нужен вход");
    EXPECT_EQ(quote_from("<html>", 502).error().text, "Запрос не выполнен (HTTP 502)");
}

}  // namespace
}  // namespace orvane::api
