/*
 * Checks the model catalogue reader by itself and then the fetch over HTTP. The first test is a
 * table: each body goes through read_model_catalog and the entries are written back as JSON, so
 * one string comparison covers both accepted values and refusals. The second test runs
 * fetch_model_catalog against the fake cloud and looks at the request that was sent, the parsed
 * reply, an HTTP failure and an oversized body.
 */
#include "api/account.hpp"

#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

namespace orvane::api {
namespace {

constexpr std::string_view kKey = "orv_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";

// The catalogue as the desktop answers it: the entries' four members in their order.
std::string read_and_write(std::string_view body) {
    auto models = read_model_catalog(body);
    if (!models)
        return "error: " + models.error().text;
    std::string out;
    // An absent note is written as null, so an entry without `vendor_note` and one with an
    // explicit null give the same text here.
    core::json::write_array(out, *models);
    return out;
}

TEST(ModelCatalog, ReadsItemsAndSkipsWhatItDoesNotKnow) {
    struct Case {
        std::string body;
        std::string answer;  // "error: " and the reader's text for a refusal
    };
    // The columns count bytes from 1 and mark where the reader stopped. In {"items":null} the null
    // fills columns 10 to 13, so its refusal says 13; a missing key is noticed only at the closing
    // brace of its entry, column 40 in the `title` case.
    const Case cases[] = {
        {"{}", "[]"},
        {R"({"items":[]} )", "[]"},
        {R"({"x":1,"x":[2],"items":[],"y":{"z":null}})", "[]"},
        {R"({"items":[{"vendor_note":"n","price_kopecks":0,"title":"T","code":"c","x":1,"x":2}]})",
         R"([{"code":"c","title":"T","price_kopecks":0,"vendor_note":"n"}])"},
        {R"({"items":[{"code":"a","title":"A","price_kopecks":-5},{"code":"b","title":"B","price_kopecks":7,"vendor_note":null}]})",
         R"([{"code":"a","title":"A","price_kopecks":-5,"vendor_note":null},)"
         R"({"code":"b","title":"B","price_kopecks":7,"vendor_note":null}])"},
        {R"({"items":null})", "error: invalid type: null, expected a sequence at line 1 column 13"},
        {R"({"items":[],"items":[]})", "error: duplicate field `items` at line 1 column 19"},
        {R"({"items":[{"code":"a","title":"A","price_kopecks":12.5}]})",
         "error: invalid type: floating point `12.5`, expected i64 at line 1 column 54"},
        {R"({"items":[{"code":"a","title":"A","price_kopecks":1e3}]})",
         "error: invalid type: floating point `1000.0`, expected i64 at line 1 column 53"},
        {R"({"items":[{"code":"a","code":"b","title":"A","price_kopecks":1}]})",
         "error: duplicate field `code` at line 1 column 28"},
        {R"({"items":[{"code":"a","price_kopecks":1}]})", "error: missing field `title` at line 1 column 40"},
        {R"({"items":[{"code":"a","title":"A","price_kopecks":1,"vendor_note":5}]})",
         "error: invalid type: integer `5`, expected a string at line 1 column 67"},
        {R"({"items":[]} x)", "error: trailing characters at line 1 column 14"},
        {R"([])", "[]"},  // the positional form every record reader takes
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_and_write(c.body), c.answer) << c.body;
}

class ModelCatalogFetch : public test::FakeCloudTest {
protected:
    // Base classes are constructed before members, so the fixture's base part exists when the
    // agent's options are built.
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));
};

TEST_F(ModelCatalogFetch, AsksWithTheKeyAndReadsTheReply) {
    auto models = fetch_model_catalog(agent, kKey);  // the fake's default catalogue
    ASSERT_TRUE(models) << models.error().text;
    // The size must hold before the second entry is indexed below.
    ASSERT_EQ(models->size(), 2u);
    EXPECT_EQ((*models)[1], (ModelChoice{"orvane-fast", "Orvane Fast", 5, std::nullopt}));
    const auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/api/v1/cli/models");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + std::string(kKey));

    cloud().reply({{"method", "GET"}, {"path", "/models"}, {"status", 503}, {"body", "busy"}});
    EXPECT_EQ(fetch_model_catalog(agent, kKey).error().text, "Запрос не выполнен (HTTP 503)");
    // A body of nothing but spaces holds no JSON value, so getting the limit's text shows that the
    // size check answers before the reader does.
    cloud().reply({{"method", "GET"}, {"path", "/models"}, {"body", std::string(300'000, ' ')}});
    EXPECT_EQ(fetch_model_catalog(agent, kKey).error().text, net::body_limit_error(kMaxJsonBody));
}

}  // namespace
}  // namespace orvane::api
