#include "api/account.hpp"

#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

namespace orvane::api {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "orv_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";

class AccountTest : public test::FakeCloudTest {
protected:
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));

    Result<Account> account_from(std::string body, int status = 200) {
        cloud().reply({{"method", "GET"}, {"path", "/account"}, {"status", status}, {"body", body}});
        return fetch_account(agent, kKey);
    }
};

TEST_F(AccountTest, ReadsTheAccountAndSendsTheKey) {
    auto account = fetch_account(agent, kKey);  // the fake's default account
    ASSERT_TRUE(account) << account.error().text;
    EXPECT_EQ(account->balance_kopecks, 150000);
    EXPECT_EQ(account->plan_title, "Про");
    EXPECT_EQ(account->limits, (AccountLimits{60, 2000, 2, 400000, 10}));

    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/api/v1/cli/account");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + std::string(kKey));
    EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), std::nullopt);
    EXPECT_EQ(sent[0].body, "");
}

TEST_F(AccountTest, AcceptsWhatTheRecordAllows) {
    struct Case {
        std::string body;
        Account expected;
    };
    const AccountLimits limits{2147483647, -1, 0, 5, 6};
    const Case cases[] = {
        {R"({"balance_kopecks":7})", {7}},
        {R"({"balance_kopecks":-500,"plan":null,"limits":null,"extra":{"a":[1]}})", {-500}},
        {R"({"plan_title":"Т","balance_kopecks":1,"daily_spent_kopecks":null,"daily_requests_used":3} )",
         {1, std::nullopt, "Т", std::nullopt, 3}},
        {R"({"balance_kopecks":0,"limits":{"rpm":2147483647,"daily_requests":-1,"concurrent_streams":0,)"
         R"("max_input_chars":5,"max_file_mb":6,"other":true}})",
         {0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, limits}},
    };
    for (const auto& c : cases) {
        auto account = account_from(c.body);
        ASSERT_TRUE(account) << c.body << ": " << account.error().text;
        EXPECT_EQ(*account, c.expected) << c.body;
    }
}

TEST_F(AccountTest, RefusesWhatTheRecordDoesNot) {
    const char* refused[] = {
        R"({"plan":"pro"})",
        R"({"balance_kopecks":null})",
        R"({"balance_kopecks":10.5})",
        R"({"balance_kopecks":1e3})",
        R"({"balance_kopecks":1,"balance_kopecks":2})",
        R"({"balance_kopecks":1} x)",
        R"({"balance_kopecks":1,"plan":5})",
        R"({"balance_kopecks":1,"limits":{"rpm":1,"daily_requests":1,"concurrent_streams":1,"max_input_chars":1}})",
        R"({"balance_kopecks":1,"limits":{"rpm":2147483648,"daily_requests":1,"concurrent_streams":1,)"
        R"("max_input_chars":1,"max_file_mb":1}})",
        R"({"balance_kopecks":1,"limits":{"rpm":1,"rpm":1,"daily_requests":1,"concurrent_streams":1,)"
        R"("max_input_chars":1,"max_file_mb":1}})",
        R"([])",
    };
    for (const char* body : refused) {
        auto account = account_from(body);
        ASSERT_FALSE(account) << body;
        EXPECT_FALSE(account.error().text.empty()) << body;
    }
}

TEST_F(AccountTest, ErrorRepliesCarryTheServersMessage) {
    auto refused = account_from(R"({"error":{"message":"Ключ отозван"}})", 401);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Ключ отозван");
    auto html = account_from("<html>", 500);
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().text, "Запрос не выполнен (HTTP 500)");
}

TEST_F(AccountTest, ModelsAreWhateverJsonTheServerSends) {
    for (std::string body : {R"([{"code":"a"}])", R"({"items":[],"x":null})", R"("just text")", "7 \n"}) {
        cloud().reply({{"method", "GET"}, {"path", "/models"}, {"body", body}});
        auto models = fetch_models(agent, kKey);
        ASSERT_TRUE(models) << body << ": " << models.error().text;
        EXPECT_EQ(*models, json::parse(body)) << body;
    }
    cloud().reply({{"method", "GET"}, {"path", "/models"}, {"body", "[1] ]"}});
    EXPECT_FALSE(fetch_models(agent, kKey));
    EXPECT_EQ(cloud().requests().back().header("Authorization"), "Bearer " + std::string(kKey));
}

}  // namespace
}  // namespace orvane::api
