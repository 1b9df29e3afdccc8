#include "desktop/src/signin/signin_commands.hpp"

#include "api/api_key.hpp"
#include "desktop/testing/cloud_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::signin {
namespace {

using namespace std::chrono_literals;
using host::Json;

constexpr std::string_view kSignInPage = "https://orvane.example/cli/auth#code=ABCD-1234";
const std::string kToken = "orv_" + std::string(20, 'T') + "-_" + std::string(21, 'k');  // the fake's token
const std::string kKey = "orv_" + std::string(43, 'S');
const std::string kAccount =
    R"({"balance_kopecks":150000,"plan":"pro","plan_title":"Про","daily_spent_kopecks":1200,)"
    R"("daily_requests_used":7,"limits":{"rpm":60,"daily_requests":2000,"concurrent_streams":2,)"
    R"("max_input_chars":400000,"max_file_mb":10}})";

std::string waiting(int seconds) { return R"({"state":"waiting","interval":)" + std::to_string(seconds) + "}"; }

class SigninCommands : public commands::fake::CloudCommandTest {
protected:
    host::fake::Reply run(std::string name) { return call(signin_commands(), std::move(name)); }

    // Starts a login whose device the fake cloud answers with `device` merged in.
    void connect(Json device, std::vector<std::string> states = {"pending"}) {
        cloud().device_flow({{"states", states}, {"device", device}});
        auto reply = run("connect");
        ASSERT_FALSE(reply.error) << *reply.error;
    }

    // The device codes the token polls carried, in order.
    static std::vector<std::string> polled_codes() {
        std::vector<std::string> codes;
        for (const auto& r : cloud().requests())
            if (r.path == "/api/v1/cli/auth/token")
                codes.push_back(Json::parse(r.body).at("device_code"));
        return codes;
    }
    static std::vector<std::string> paths() {
        std::vector<std::string> all;
        for (const auto& r : cloud().requests())
            all.push_back(r.method + " " + r.path.substr(11));
        return all;
    }
};

TEST_F(SigninCommands, ConnectClampsTheIntervalAndOpensTheCompleteAddress) {
    const std::pair<int, int> cases[] = {{0, 5}, {3, 5}, {5, 5}, {6, 6}, {60, 60}, {61, 60}, {1000, 60}};
    for (auto [received, clamped] : cases) {
        cloud().device_flow({{"states", {"pending"}}, {"device", {{"interval", received}}}});
        EXPECT_EQ(run("connect").value_text, R"({"code":"ABCD-1234","interval":)" + std::to_string(clamped) + "}")
            << received;
        EXPECT_EQ(fixture.opener.opened().back(), kSignInPage);
        EXPECT_EQ(cloud().requests().back().body,
                  "{\n  \"client_type\": \"desktop\",\n  \"client_version\": \"0.1.8\"\n}");
    }
}

TEST_F(SigninCommands, PollsFollowTheClockAndTheServersPace) {
    connect({{"interval", 5}}, {"pending", "slow_down", "token"});
    const auto start = now.load();
    now = start + 4999ms;
    EXPECT_EQ(run("poll_login").value_text, waiting(5));
    EXPECT_TRUE(polled_codes().empty()) << "asked before the interval";
    now = start + 5s;
    EXPECT_EQ(run("poll_login").value_text, waiting(5));  // pending
    EXPECT_EQ(run("poll_login").value_text, waiting(5));  // early again: 5 s from now
    now = start + 10s;
    EXPECT_EQ(run("poll_login").value_text, waiting(10));  // slow down
    now = start + 19s;
    EXPECT_EQ(run("poll_login").value_text, waiting(10));
    now = start + 20s;
    EXPECT_EQ(run("poll_login").value_text, R"({"state":"ready","account":)" + kAccount + "}");
    EXPECT_EQ(polled_codes(), (std::vector<std::string>{"dev-code-1", "dev-code-1", "dev-code-1"}));
    EXPECT_EQ(stored_key(), kToken);
    EXPECT_EQ(cloud().requests().back().header("Authorization"), "Bearer " + kToken);
    EXPECT_EQ(run("poll_login").error, "Начните подключение");

    connect({{"interval", 60}}, {"slow_down"});
    now = now.load() + 60s;
    EXPECT_EQ(run("poll_login").value_text, waiting(65));
    now = now.load() + 65s;
    EXPECT_EQ(run("poll_login").value_text, waiting(70));  // past 60 s
}

TEST_F(SigninCommands, AnExpiredCodeEmptiesTheSlot) {
    EXPECT_EQ(run("poll_login").error, "Начните подключение");
    connect({{"interval", 5}, {"expires_in", 30}});
    now = now.load() + 30s;
    EXPECT_EQ(run("poll_login").error, "Код истёк. Начните подключение заново");
    EXPECT_EQ(run("poll_login").error, "Начните подключение");

    connect({{"interval", 5}, {"expires_in", 0}});
    EXPECT_EQ(run("poll_login").error, "Код истёк. Начните подключение заново");
    EXPECT_TRUE(polled_codes().empty());
}

TEST_F(SigninCommands, AFailedTokenRequestLeavesTheLoginToAskAgainAtOnce) {
    connect({{"interval", 5}}, {"denied", "token"});
    now = now.load() + 5s;
    EXPECT_EQ(run("poll_login").error, "Устройство не удалось подключить");
    EXPECT_EQ(run("poll_login").value_text.substr(0, 17), R"({"state":"ready",)");
}

TEST_F(SigninCommands, AKeyThatCannotBeStoredIsRevoked) {
    struct Case {
        std::string name;
        Json revoke_reply;  // null: the fake's 200
        std::string error;
    };
    const Case cases[] = {
        {"revoked", nullptr, "Некорректный формат ключа CLI"},
        {"revocation fails too", {{"status", 500}, {"body", ""}}, "Запрос не выполнен (HTTP 500)"},
    };
    for (const auto& c : cases) {
        cloud().reset();
        if (!c.revoke_reply.is_null()) {
            Json reply = c.revoke_reply;
            reply["method"] = "POST";
            reply["path"] = "/auth/revoke";
            cloud().reply(reply);
        }
        cloud().device_flow({{"states", {"token"}}, {"token", "orv_short"}, {"device", {{"interval", 5}}}});
        ASSERT_FALSE(run("connect").error);
        now = now.load() + 5s;
        EXPECT_EQ(run("poll_login").error, c.error) << c.name;
        EXPECT_EQ(paths(), (std::vector<std::string>{"POST /auth/device", "POST /auth/token", "POST /auth/revoke"}))
            << c.name;
        EXPECT_EQ(cloud().requests().back().header("Authorization"), "Bearer orv_short") << c.name;
        EXPECT_EQ(stored_key(), std::nullopt) << c.name;
        EXPECT_EQ(run("poll_login").error, "Начните подключение") << c.name;
    }
}

TEST_F(SigninCommands, AnAccountThatCannotBeReadLeavesTheDeviceSignedIn) {
    cloud().reply({{"method", "GET"},
                   {"path", "/account"},
                   {"status", 503},
                   {"json", {{"error", {{"message", "Сервис недоступен"}}}}}});
    connect({{"interval", 5}}, {"token"});
    now = now.load() + 5s;
    EXPECT_EQ(run("poll_login").error, "Сервис недоступен");
    EXPECT_EQ(stored_key(), kToken);
    EXPECT_EQ(run("poll_login").error, "Начните подключение");
}

TEST_F(SigninCommands, ASecondConnectReplacesTheFirstUnlessTheBrowserCannotOpen) {
    connect({{"interval", 5}, {"device_code", "first"}});
    connect({{"interval", 5}, {"device_code", "second"}});
    now = now.load() + 5s;
    EXPECT_EQ(run("poll_login").value_text, waiting(5));
    EXPECT_EQ(polled_codes(), (std::vector<std::string>{"second"}));

    cloud().device_flow({{"states", {"pending"}}, {"device", {{"device_code", "third"}}}});
    fixture.opener.refuse_with("Не удалось открыть браузер");
    EXPECT_EQ(run("connect").error, "Не удалось открыть браузер");
    cloud().device_flow({{"states", {"pending"}}, {"device", {{"device_code", "second"}}}});
    now = now.load() + 5s;
    EXPECT_EQ(run("poll_login").value_text, waiting(5));
    EXPECT_EQ(polled_codes(), (std::vector<std::string>{"second", "second"}));
}

TEST_F(SigninCommands, TheVariableRefusesConnectAndLogoutEvenEmpty) {
    ASSERT_TRUE(api::store_api_key(kKey));
    test::ScopedEnv empty("ORVANE_API_KEY", "");
    EXPECT_EQ(run("connect").error, "Veltra использует ORVANE_API_KEY из окружения");
    EXPECT_EQ(run("logout").error, "Ключ из окружения удаляется в настройках запуска Veltra");
    EXPECT_TRUE(cloud().requests().empty());
    EXPECT_TRUE(fixture.opener.opened().empty());
    EXPECT_EQ(stored_key(), kKey);
}

TEST_F(SigninCommands, LogoutRevokesThenDeletesAndLeavesAPendingLoginPending) {
    EXPECT_EQ(run("logout").error, std::string(api::kKeyNotFound));
    ASSERT_TRUE(api::store_api_key(kKey));
    cloud().reply({{"method", "POST"}, {"path", "/auth/revoke"}, {"status", 502}, {"body", "<html>"}});
    EXPECT_EQ(run("logout").error, "Запрос не выполнен (HTTP 502)");
    EXPECT_EQ(stored_key(), kKey);

    connect({{"interval", 5}});
    EXPECT_EQ(run("logout").value_text, "null");
    EXPECT_EQ(stored_key(), std::nullopt);
    const auto revoke = cloud().requests().back();
    EXPECT_EQ(revoke.path, "/api/v1/cli/auth/revoke");
    EXPECT_EQ(revoke.header("Authorization"), "Bearer " + kKey);
    now = now.load() + 5s;
    EXPECT_EQ(run("poll_login").value_text, waiting(5));
}

TEST_F(SigninCommands, AccountUsesTheVariablesKeyBeforeTheStoredOne) {
    EXPECT_EQ(run("account").error, std::string(api::kKeyNotFound));
    EXPECT_EQ(run("model_choices").error, std::string(api::kKeyNotFound));
    EXPECT_TRUE(cloud().requests().empty());

    ASSERT_TRUE(api::store_api_key(kKey));
    EXPECT_EQ(run("account").value_text, kAccount);
    EXPECT_EQ(cloud().requests().back().header("Authorization"), "Bearer " + kKey);
    const std::string other = "orv_" + std::string(43, 'E');
    test::ScopedEnv variable("ORVANE_API_KEY", other);
    EXPECT_EQ(run("model_choices").value_text,
              R"([{"code":"orvane-large","title":"Orvane Large","price_kopecks":35,"vendor_note":null},)"
              R"({"code":"orvane-fast","title":"Orvane Fast","price_kopecks":5,"vendor_note":null}])");
    EXPECT_EQ(cloud().requests().back().header("Authorization"), "Bearer " + other);
}

TEST_F(SigninCommands, ModelChoicesAnswerTheCatalogueOrTheReadersText) {
    ASSERT_TRUE(api::store_api_key(kKey));
    struct Case {
        std::string body;
        std::string answer;  // the value's text, or "error: " and the error
    };
    const Case cases[] = {
        {"{}", "[]"},
        {R"({"items":[],"items":[]})", "error: duplicate field `items` at line 1 column 19"},
        {R"({"items":null})", "error: invalid type: null, expected a sequence at line 1 column 13"},
        {R"({"items":[{"code":"c","title":"T","price_kopecks":-5,"x":1,"x":2}],"y":3,"y":4})",
         R"([{"code":"c","title":"T","price_kopecks":-5,"vendor_note":null}])"},
        {R"({"items":[{"code":"c","title":"T","price_kopecks":1e3}]})",
         "error: invalid type: floating point `1000.0`, expected i64 at line 1 column 53"},
    };
    for (const auto& c : cases) {
        cloud().reply({{"method", "GET"}, {"path", "/models"}, {"body", c.body}});
        auto reply = run("model_choices");
        EXPECT_EQ(reply.error ? "error: " + *reply.error : reply.value_text, c.answer) << c.body;
    }
}

}  // namespace
}  // namespace orvane::desktop::signin
