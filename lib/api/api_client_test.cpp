/*
 * Checks the request-body writer, the bounded JSON reader, the choice of error text and the agent
 * itself against a fake cloud. The networked tests send requests through an agent made from the
 * production options, and those that need a particular answer queue it with cloud().reply before
 * asking. The response then goes to the function under test, which also has to cope with a body
 * that could not be read.
 */
#include "api/api_client.hpp"

#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

namespace orvane::api {
namespace {

using nlohmann::json;

class ApiClientTest : public test::FakeCloudTest {
protected:
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));

    // Only the path is given, so the ApiCall defaults apply: GET, no body, the default Accept. A
    // status outside 2xx still comes back as a response and not as an error.
    Result<net::HttpResponse> get(std::string_view path) { return call_api(agent, {.path = path}); }
};

TEST(JsonRequestBody, IsIndentedWithKeysInByteOrderAndSizedCompactly) {
    // Byte order puts 'A' (0x41) before '_' (0x5F) before 'z' (0x7A), whatever the order of
    // insertion. Quote and newline are escaped, while the two-byte é, the 0x7F byte and the slash
    // go out as they are.
    json value{{"zeta", json::array({1, json::object(), json::array()})},
               {"Alpha", {{"b", nullptr}, {"a", "é\"\n\x7f/"}}},
               {"_", true}};
    EXPECT_EQ(json_request_body(value).value(),
              "{\n"
              "  \"Alpha\": {\n"
              "    \"a\": \"é\\\"\\n\x7f/\",\n"
              "    \"b\": null\n"
              "  },\n"
              "  \"_\": true,\n"
              "  \"zeta\": [\n"
              "    1,\n"
              "    {},\n"
              "    []\n"
              "  ]\n"
              "}");
    // {"a":"xxxxx"} is 13 bytes compact, longer indented.
    json small{{"a", "xxxxx"}};
    // The limit is inclusive: 13 bytes pass at 13 and fail at 12. That 13 passes also shows that
    // the indentation is not counted.
    EXPECT_TRUE(json_request_body(small, 13, "too large"));
    EXPECT_EQ(json_request_body(small, 12, "too large").error().text, "too large");
}

TEST_F(ApiClientTest, JsonBodiesAreBoundedAtTheirLimit) {
    // A JSON string of exactly kMaxJsonBody bytes, then one byte more.
    const std::string fits = "\"" + std::string(kMaxJsonBody - 2, 'a') + "\"";
    // The two quotes use 2 of the 262144 bytes, which leaves 262142 letters. The chunk size is far
    // below the total, so the bound has to hold for the sum of the pieces.
    cloud().reply({{"path", "/models"}, {"body", fits}, {"chunk_size", 10000}});
    auto read = read_json_body(get("/models").value());
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->get_ref<const std::string&>().size(), kMaxJsonBody - 2);

    // The extra byte is white space, which the JSON reader would accept after a value, so only the
    // size limit can refuse this body.
    cloud().reply({{"path", "/models"}, {"body", fits + " "}});
    // value() succeeds even here: the response carries the body's error inside it, and
    // read_json_body is what brings it out.
    auto over = read_json_body(get("/models").value());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, net::body_limit_error(kMaxJsonBody));
}

TEST_F(ApiClientTest, JsonBodyIsOneValueOfAnyType) {
    struct Case {
        std::string body;
        bool ok;
    };
    // Trailing white space is allowed, but a second value, an empty body, a trailing comma and a
    // repeated key are refused.
    const Case cases[] = {
        {"[1,2] \r\n\t", true},      {"null", true}, {"\"x\"", true}, {"{} {}", false}, {"", false}, {"[1,]", false},
        {"{\"a\":1,\"a\":2}", false}};
    for (const auto& c : cases) {
        cloud().reply({{"path", "/models"}, {"body", c.body}, {"headers", {{"Content-Type", "text/plain"}}}});
        auto read = read_json_body(get("/models").value());
        EXPECT_EQ(bool(read), c.ok) << c.body;
        if (!read) {
            EXPECT_FALSE(read.error().text.empty()) << c.body;
        }
    }
}

TEST_F(ApiClientTest, ErrorRepliesBecomeOneText) {
    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    // The message alone is as long as the limit, so the JSON around it pushes the 500 reply over
    // and the fallback text is used.
    const std::string long_message(kMaxJsonBody, 'm');
    // An empty message is kept as it is and does not trigger the fallback. Of the escape sequence
    // only the control byte goes, so "[31m" stays.
    const Case cases[] = {
        {429, R"({"error":{"message":"Слишком много запросов\u0007\u001b[31m"}})", "Слишком много запросов[31m"},
        {400, R"({"error":{"message":""}})", ""},
        {400, R"({"error":{"message":"a","code":1},"other":2})", "a"},
        {502, "<html><body>Bad gateway</body></html>", "Запрос не выполнен (HTTP 502)"},
        {502, R"({"error":"upstream"})", "Запрос не выполнен (HTTP 502)"},
        {502, "", "Запрос не выполнен (HTTP 502)"},
        {503, R"({"error":{"message":7}})", "Запрос не выполнен (HTTP 503)"},
        {500, R"({"error":{"message":")" + long_message + "\"}}", "Запрос не выполнен (HTTP 500)"},
        {404, R"({"error":{"message":"x"}} trailing)", "Запрос не выполнен (HTTP 404)"},
    };
    for (const auto& c : cases) {
        cloud().reply({{"path", "/account"}, {"status", c.status}, {"body", c.body}});
        auto response = get("/account");
        ASSERT_TRUE(response) << response.error().text;
        EXPECT_EQ(api_error_from_response(std::move(*response)).text, c.text)
            << c.status << " " << c.body.substr(0, 80);
    }
}

TEST_F(ApiClientTest, ARedirectReachesTheCallerAsAnUnexpectedStatus) {
    cloud().reply(
        {{"path", "/account"}, {"status", 302}, {"headers", {{"Location", test::FakeCloud::url("/elsewhere")}}}});
    auto response = get("/account");
    ASSERT_TRUE(response) << response.error().text;
    EXPECT_EQ(response->head.status, 302);
    EXPECT_EQ(api_error_from_response(std::move(*response)).text, "Запрос не выполнен (HTTP 302)");
    // A single recorded request shows that the redirect was handed back and not followed.
    ASSERT_EQ(cloud().requests().size(), 1u) << "the Location was requested";
}

TEST_F(ApiClientTest, BuildingTwiceGivesTwoWorkingAgents) {
    ApiAgent second = build_api_agent(cloud_options(api_agent_options()));
    EXPECT_TRUE(get("/account"));
    EXPECT_TRUE(call_api(second, {.path = "/account"}));
    // Both agents talk to the same fake cloud, so one request from each adds up to two.
    EXPECT_EQ(cloud().requests().size(), 2u);
    EXPECT_EQ(endpoint_url("/chat"), "https://api.orvane.example/api/v1/cli/chat");
}

}  // namespace
}  // namespace orvane::api
