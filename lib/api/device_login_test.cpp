/*
 * Tests the sign-in by device code against a fake cloud: starting a login, polling for its token
 * and revoking a key. Each test registers a reply with cloud().reply or scripts a run of states
 * with cloud().device_flow, calls the client function, then checks the parsed result, the error
 * text or the request that the fake recorded. The reply has to be in place before the call that
 * consumes it, and device_from and poll_with keep those two steps together. Most refused and
 * malformed replies sit in tables.
 */
#include "api/device_login.hpp"

#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

namespace orvane::api {
namespace {

using nlohmann::json;

constexpr std::string_view kBadVerification = "Сервер прислал недопустимый адрес подтверждения";
constexpr std::string_view kNotConnected = "Устройство не удалось подключить";
constexpr std::string_view kExpired = "Код истёк. Начните подключение заново";
// Confirmation page that a start reply has to name exactly: the same address with a trailing slash
// is refused below.
constexpr std::string_view kPage = "https://orvane.example/cli/auth";

// The code goes both into user_code and behind #code= in the complete address, so the two agree
// for any argument. A badly shaped code passed here is therefore refused for its shape, not for a
// mismatch.
json device_reply(std::string code = "ABCD-1234") {
    return {{"user_code", code},
            {"verification_uri", kPage},
            {"verification_uri_complete", std::string(kPage) + "#code=" + code},
            {"interval", 5},
            {"expires_in", 900},
            {"device_code", "dc-1"}};
}

class DeviceLoginTest : public test::FakeCloudTest {
protected:
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));

    // A reply held as a JSON string is sent as raw text, any other value is dumped. This lets a
    // table of json values also hold bodies that are not valid JSON, such as an object followed by
    // x.
    Result<Device> device_from(const json& reply) {
        cloud().reply({{"method", "POST"},
                       {"path", "/auth/device"},
                       {"body", reply.is_string() ? reply.get<std::string>() : reply.dump()}});
        return start_device_login(agent, "cli");
    }
    // Polls with the fixed device code dc-1, which PollOutcomes looks for in the last recorded
    // request.
    Result<TokenPoll> poll_with(int status, std::string body) {
        cloud().reply({{"method", "POST"}, {"path", "/auth/token"}, {"status", status}, {"body", body}});
        return poll_device_token(agent, "dc-1");
    }
};

TEST_F(DeviceLoginTest, StartSendsTheClientAndReturnsTheDevice) {
    cloud().reply({{"method", "POST"}, {"path", "/auth/device"}, {"json", device_reply("WXYZ-9876")}});
    auto device = start_device_login(agent, "desktop");
    ASSERT_TRUE(device) << device.error().text;
    EXPECT_EQ(device->user_code, "WXYZ-9876");
    EXPECT_EQ(device->interval, 5u);
    EXPECT_EQ(device->expires_in, 900u);
    EXPECT_EQ(device->device_code, "dc-1");

    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    // The reply was registered under the short path, while the recorded request carries the full
    // one with its /api/v1/cli prefix.
    EXPECT_EQ(sent[0].path, "/api/v1/cli/auth/device");
    // Compared as exact text, so member order, the two-space indent and the client version all
    // count.
    EXPECT_EQ(sent[0].body, "{\n  \"client_type\": \"desktop\",\n  \"client_version\": \"0.1.8\"\n}");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json; charset=utf-8");
    // There is no key before the login, so nullopt is expected here: the header is absent, not
    // empty.
    EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), std::nullopt);
}

TEST_F(DeviceLoginTest, DeviceRepliesAreCheckedFieldByField) {
    // Takes the reply by value, so each case changes one member of its own copy and the other
    // members stay good.
    auto with = [](json reply, const char* key, json value) {
        reply[key] = std::move(value);
        return reply;
    };
    auto interval_zero = device_from(with(device_reply(), "interval", 0));
    ASSERT_TRUE(interval_zero) << interval_zero.error().text;
    EXPECT_EQ(interval_zero->interval, 0u);
    EXPECT_TRUE(device_from(with(device_reply(), "extra", json::array({1}))));
    EXPECT_TRUE(device_from(device_reply("AB12-CD34")));
    // The largest unsigned 64-bit number still reads as an interval; only the lower side is
    // bounded, by the -1 case below.
    EXPECT_TRUE(device_from(with(device_reply(), "interval", 18446744073709551615ull)));

    // The first three change the page itself, the next two the complete address: a query in place
    // of the fragment, and a code ending in 5 where user_code ends in 4. The last four carry
    // matching addresses but a code that is not two groups of four capitals or digits joined by a
    // hyphen.
    const json bad_address[] = {
        with(device_reply(), "verification_uri", std::string(kPage) + "/"),
        with(device_reply(), "verification_uri", "https://orvane.example/cli/other"),
        with(device_reply(), "verification_uri", "https://evil.example/cli/auth"),
        with(device_reply(), "verification_uri_complete", std::string(kPage) + "?code=ABCD-1234"),
        with(device_reply(), "verification_uri_complete", std::string(kPage) + "#code=ABCD-1235"),
        device_reply("ABCD-123"),
        device_reply("ABCD-12345"),
        device_reply("abcd-1234"),
        device_reply("ABCD 1234"),
    };
    for (const auto& reply : bad_address) {
        auto device = device_from(reply);
        ASSERT_FALSE(device) << reply.dump();
        EXPECT_EQ(device.error().text, kBadVerification) << reply.dump();
    }

    json without_interval = device_reply();
    without_interval.erase("interval");
    // Replies that fail as JSON or by the type of a member. 5.0 is refused although it equals 5,
    // because it is written as a fraction.
    const json malformed[] = {
        without_interval,
        with(device_reply(), "interval", 5.0),
        with(device_reply(), "interval", -1),
        with(device_reply(), "device_code", nullptr),
        json(device_reply().dump() + " x"),
        json(R"({"user_code":"A","user_code":"B"})"),
    };
    for (const auto& reply : malformed) {
        auto device = device_from(reply);
        ASSERT_FALSE(device) << reply.dump();
        // The text must differ from kBadVerification, which shows that the reply failed while
        // being read and not at the address check.
        EXPECT_NE(device.error().text, kBadVerification) << reply.dump();
        EXPECT_FALSE(device.error().text.empty());
    }

    // For a failed status the message nested in the error object becomes the error text.
    cloud().reply({{"method", "POST"},
                   {"path", "/auth/device"},
                   {"status", 503},
                   {"json", {{"error", {{"message", "Технические работы"}}}}}});
    EXPECT_EQ(start_device_login(agent, "cli").error().text, "Технические работы");
}

TEST_F(DeviceLoginTest, PollOutcomes) {
    using State = TokenPoll::State;
    struct Case {
        int status;
        std::string body;
        std::optional<State> state;  // none: an error with `text` (empty: the reader's own)
        std::string text;
    };
    // A 429 means slow_down whatever its body holds. For other refusals the error member must be a
    // string spelled exactly: capitals, a nested object or an array end in kNotConnected instead
    // of pending.
    const Case cases[] = {
        {429, "<html>anything</html>", State::slow_down, ""},
        {400, R"({"error":"authorization_pending"})", State::pending, ""},
        {400, R"({"error":"slow_down","error_description":"x"})", State::slow_down, ""},
        {400, R"({"error":"expired_token"})", std::nullopt, std::string(kExpired)},
        {403, R"({"error":"access_denied"})", std::nullopt, std::string(kNotConnected)},
        {400, R"({"error":"AUTHORIZATION_PENDING"})", std::nullopt, std::string(kNotConnected)},
        {400, R"({"error":{"message":"authorization_pending"}})", std::nullopt, std::string(kNotConnected)},
        {400, R"(["authorization_pending"])", std::nullopt, std::string(kNotConnected)},
        {503, "<html>down</html>", std::nullopt, ""},
        {200, R"({"access_token":"orv_abc"} x)", std::nullopt, ""},
        {200, R"({"token_type":"bearer"})", std::nullopt, ""},
        {200, R"({"access_token":"a","access_token":"b"})", std::nullopt, ""},
        {200, R"({"access_token":5})", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto poll = poll_with(c.status, c.body);
        if (c.state) {
            ASSERT_TRUE(poll) << c.status << " " << c.body << ": " << poll.error().text;
            EXPECT_EQ(poll->state, *c.state) << c.status << " " << c.body;
            continue;
        }
        ASSERT_FALSE(poll) << c.status << " " << c.body;
        // Without a fixed text the case only asks for some message other than kNotConnected.
        if (c.text.empty()) {
            EXPECT_NE(poll.error().text, kNotConnected) << c.body;
            EXPECT_FALSE(poll.error().text.empty()) << c.body;
        } else {
            EXPECT_EQ(poll.error().text, c.text) << c.status << " " << c.body;
        }
    }

    // A null expires_in and the extra token_type do not stop the token from being read.
    auto token = poll_with(200, R"({"token_type":"bearer","access_token":"orv_tok","expires_in":null})");
    ASSERT_TRUE(token) << token.error().text;
    EXPECT_EQ(token->state, State::token);
    EXPECT_EQ(token->token.view(), "orv_tok");
    EXPECT_EQ(cloud().requests().back().body, "{\n  \"device_code\": \"dc-1\"\n}");
}

TEST_F(DeviceLoginTest, TheDeviceFlowRunsToItsToken) {
    const std::string key = "orv_" + std::string(43, 'K');
    // The rate_limited step is also reported as slow_down, so four scripted steps give three
    // distinct states.
    cloud().device_flow({{"states", {"pending", "slow_down", "rate_limited", "token"}}, {"token", key}});
    auto device = start_device_login(agent, "cli");
    ASSERT_TRUE(device) << device.error().text;
    std::vector<TokenPoll::State> seen;
    for (int i = 0; i < 4; ++i) {
        auto poll = poll_device_token(agent, device->device_code.view());
        ASSERT_TRUE(poll) << poll.error().text;
        seen.push_back(poll->state);
        if (poll->state == TokenPoll::State::token) {
            EXPECT_EQ(poll->token.view(), key);
        }
    }
    using State = TokenPoll::State;
    EXPECT_EQ(seen, (std::vector{State::pending, State::slow_down, State::slow_down, State::token}));

    cloud().device_flow({{"states", {"expired"}}});
    EXPECT_EQ(poll_device_token(agent, device->device_code.view()).error().text, kExpired);
}

TEST_F(DeviceLoginTest, RevokeSucceedsOnSuccessAndOnAForgottenKey) {
    const std::string key = "orv_" + std::string(43, 'R');
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> error;
    };
    // A 401 counts as success, since a key the server no longer knows needs no revoking. A 403 is
    // an error, with the server's message or, for an empty body, a text naming the status.
    const Case cases[] = {
        {200, "", std::nullopt},
        {204, "", std::nullopt},
        {401, R"({"error":{"message":"Ключ неизвестен"}})", std::nullopt},
        {403, R"({"error":{"message":"Запрещено"}})", "Запрещено"},
        {403, "", "Запрос не выполнен (HTTP 403)"},
    };
    for (const auto& c : cases) {
        cloud().reply({{"method", "POST"}, {"path", "/auth/revoke"}, {"status", c.status}, {"body", c.body}});
        auto revoked = revoke_key(agent, key);
        if (!c.error) {
            EXPECT_TRUE(revoked) << c.status << ": " << revoked.error().text;
        } else {
            ASSERT_FALSE(revoked) << c.status;
            EXPECT_EQ(revoked.error().text, *c.error) << c.status;
        }
    }
    auto sent = cloud().requests();
    // Five cases and five requests: no call was repeated, not even after a refusal.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + key);
    // The request has no body, yet it states a length of 0 and leaves out the content type.
    EXPECT_EQ(sent[0].header("Content-Length"), "0");
    EXPECT_EQ(sent[0].header("Content-Type"), std::nullopt);
    EXPECT_EQ(sent[0].body, "");
}

}  // namespace
}  // namespace orvane::api
