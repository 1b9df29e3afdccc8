#include "api/chat.hpp"

#include "core/json_writer.hpp"
#include "guard/secret_guard.hpp"
#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane::api {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kKey = "orv_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
constexpr std::string_view kTooLarge = "Этот запрос больше 1 МБ. Сократите текст или вложения";
constexpr std::string_view kNoStream = "Сервер не открыл поток ответа";
constexpr std::string_view kCut = "Поток оборвался. Проверьте баланс перед повтором запроса";
const std::string kPrivateKey = "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----";

class ChatTest : public test::FakeCloudTest {
protected:
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));

    static std::vector<Message> conversation(std::size_t count, std::string_view text = "вопрос") {
        std::vector<Message> messages;
        for (std::size_t i = 0; i < count; ++i)
            messages.push_back({i % 2 == 0 ? "user" : "assistant", std::string(text)});
        return messages;
    }

    Result<Answer> chat(std::span<const Message> messages, std::vector<std::string>* deltas = nullptr,
                        Role role = Role::coder, std::optional<std::string> profile = std::nullopt) {
        return stream_chat(agent, kKey, messages, role, profile, [deltas](std::string_view text) -> Result<void> {
            if (deltas != nullptr)
                deltas->emplace_back(text);
            return {};
        });
    }

    void reply_stream(const json& events, json extra = json::object()) {
        extra["method"] = "POST";
        extra["path"] = "/chat";
        extra["events"] = events;
        cloud().reply(extra);
    }
};

TEST_F(ChatTest, StreamedChatSendsTheHeadersInOrderAndHandsOutDeltas) {
    reply_stream(json::array({{{"event", "delta"}, {"data", {{"text", "При\u0007вет"}}}},
                              {{"event", "delta"}, {"data", {{"text", ", мир"}}}},
                              {{"event", "usage"}, {"data", {{"tokens_in", 3}, {"tokens_out", 4}}}},
                              {{"event", "done"},
                               {"data", {{"status", "completed"}, {"charged_kopecks", 5}, {"balance_kopecks", 95}}}}}),
                 {{"chunk_size", 7}});
    std::vector<std::string> deltas;
    auto answer = chat(conversation(2), &deltas, Role::architect, "fast-profile");
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(deltas, (std::vector<std::string>{"Привет", ", мир"}));
    EXPECT_EQ(answer->text, "Привет, мир");
    EXPECT_EQ(answer->usage.tokens_in, 3);
    EXPECT_EQ(answer->usage.balance_kopecks, 95);

    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/v1/cli/chat");
    std::vector<std::string> names;
    for (const auto& h : sent[0].headers)
        names.push_back(h.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Authorization", "Accept", "Idempotency-Key", "X-Orvane-Role",
                                               "X-Orvane-Client-Version", "Content-Type", "Content-Length"}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + std::string(kKey));
    EXPECT_EQ(sent[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(sent[0].header("X-Orvane-Role"), "architect");
    EXPECT_EQ(sent[0].header("X-Orvane-Client-Version"), "0.1.8");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent[0].body,
              "{\n"
              "  \"messages\": [\n"
              "    {\n"
              "      \"content\": \"вопрос\",\n"
              "      \"role\": \"user\"\n"
              "    },\n"
              "    {\n"
              "      \"content\": \"вопрос\",\n"
              "      \"role\": \"assistant\"\n"
              "    }\n"
              "  ],\n"
              "  \"profile\": \"fast-profile\"\n"
              "}");
}

TEST_F(ChatTest, EveryRequestHasItsOwnIdempotencyKey) {
    ASSERT_TRUE(chat(conversation(1)));
    ASSERT_TRUE(chat(conversation(1)));
    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 2u);
    auto first = sent[0].header("Idempotency-Key").value_or("");
    auto second = sent[1].header("Idempotency-Key").value_or("");
    EXPECT_NE(first, second);
    for (const auto& key : {first, second}) {
        ASSERT_EQ(key.size(), 36u) << key;
        EXPECT_EQ(key[14], '4') << key;
        EXPECT_NE(std::string("89ab").find(key[19]), std::string::npos) << key;
    }
}

TEST_F(ChatTest, AgentStepBodyHasOnlyTheKeysItNeeds) {
    cloud().agent_steps({R"({"action":"done","summary":"ok"})"});
    auto answer = request_agent_step(agent, kKey, "шаг", {});
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(answer->text, R"({"action":"done","summary":"ok"})");
    ASSERT_TRUE(request_agent_step(agent, kKey, "шаг", {.profile = "p", .model = "m", .role = Role::fast}));

    auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body,
              "{\n  \"agent_step\": true,\n  \"messages\": [\n    {\n      \"content\": \"шаг\",\n"
              "      \"role\": \"user\"\n    }\n  ]\n}");
    EXPECT_EQ(sent[0].header("X-Orvane-Role"), "coder");
    EXPECT_EQ(sent[1].body,
              "{\n  \"agent_step\": true,\n  \"messages\": [\n    {\n      \"content\": \"шаг\",\n"
              "      \"role\": \"user\"\n    }\n  ],\n  \"model\": \"m\",\n  \"profile\": \"p\"\n}");
    EXPECT_EQ(sent[1].header("X-Orvane-Role"), "fast");
}

TEST_F(ChatTest, RequestsAreRefusedBeforeAnythingIsSent) {
    // The compact body of one message is its content plus this much.
    const std::size_t overhead = core::json::compact(json{{"messages", write_messages(conversation(1, ""))}}).size();
    const std::string fits(kMaxChatBody - overhead, 'a');
    ASSERT_TRUE(chat(conversation(1, fits)));
    ASSERT_EQ(cloud().requests().size(), 1u);
    EXPECT_GT(cloud().requests()[0].body.size(), kMaxChatBody);  // indented: longer, not measured

    cloud().reset();
    ASSERT_TRUE(chat(conversation(128)));
    EXPECT_EQ(cloud().requests().size(), 1u);
    cloud().reset();

    auto with_secret = conversation(5);
    with_secret[2].content = "вот ключ:\n" + kPrivateKey;
    struct Case {
        std::string name;
        Result<Answer> result;
        std::string text;
    };
    const std::string secret_refusal(guard::kSecretRefusal);
    Case cases[] = {
        {"one byte over", chat(conversation(1, fits + "a")), std::string(kTooLarge)},
        {"no messages", chat(conversation(0)), "Проверьте количество сообщений"},
        {"129 messages", chat(conversation(129)), "Проверьте количество сообщений"},
        {"secret in the third of five", chat(with_secret), secret_refusal},
        {"secret in an agent step", request_agent_step(agent, kKey, kPrivateKey, {}), secret_refusal},
        {"agent step over 1 MiB", request_agent_step(agent, kKey, fits + std::string(100, 'a'), {}),
         std::string(kTooLarge)},
    };
    for (auto& c : cases) {
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(c.result.error().text, c.text) << c.name;
    }
    EXPECT_TRUE(cloud().requests().empty());
}

TEST_F(ChatTest, AgentStepJudgesJsonContentByItsDecodedStrings) {
    // Ordinary code that passes the guard as a file; its JSON escapes alone must not refuse it.
    const std::string code = "import os\napi_token = os.environ[\"X\"]\nprint(api_token)\n";
    ASSERT_TRUE(guard::find_secret(code));
    const std::string step =
        core::json::compact(json{{"observations", json::array({{{"text", code}}})}, {"task", "t"}});
    ASSERT_FALSE(guard::find_secret(step)) << "the escaped text alone looks like a secret";
    EXPECT_TRUE(request_agent_step(agent, kKey, step, {})) << "refused ordinary code";

    // A secret anywhere in the document is still refused: in a value, nested, or as a key.
    for (const json& doc :
         {json{{"observations", json::array({{{"text", kPrivateKey}}})}},
          json{{"a", {{"b", json::array({1, kPrivateKey})}}}}, json{{kPrivateKey, 1}}, json(kPrivateKey)}) {
        auto refused = request_agent_step(agent, kKey, core::json::compact(doc), {});
        ASSERT_FALSE(refused) << doc.dump();
        EXPECT_EQ(refused.error().text, guard::kSecretRefusal);
    }
    EXPECT_EQ(cloud().requests().size(), 1u);
}

TEST_F(ChatTest, OnlyAnEventStreamIsRead) {
    struct Case {
        std::optional<std::string> content_type;
        bool read;
    };
    const Case cases[] = {
        {"text/event-stream", true},    {"text/event-stream; charset=utf-8", true},
        {"text/event-stream\tx", true}, {"TEXT/EVENT-STREAM", false},
        {"text/event-strea", false},    {"application/json", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto headers = json::array();
        if (c.content_type)
            headers.push_back(json::array({"Content-Type", *c.content_type}));
        reply_stream(test::answer_events({"ok"}), {{"headers", headers}});
        auto answer = chat(conversation(1));
        EXPECT_EQ(bool(answer), c.read) << c.content_type.value_or("(none)");
        if (!c.read && !answer) {
            EXPECT_EQ(answer.error().text, kNoStream);
        }
    }
}

TEST_F(ChatTest, ErrorRepliesAndBrokenStreams) {
    struct Case {
        std::string name;
        json reply;
        std::string text;  // empty: the client's or the reader's own wording
    };
    const Case cases[] = {
        {"429 with a message",
         {{"status", 429}, {"json", {{"error", {{"message", "Лимит\u0007 исчерпан"}}}}}},
         "Лимит исчерпан"},
        {"502 html", {{"status", 502}, {"body", "<html>"}}, "Запрос не выполнен (HTTP 502)"},
        {"400 empty message", {{"status", 400}, {"json", {{"error", {{"message", ""}}}}}}, ""},
        {"500 error body over the limit",
         {{"status", 500}, {"body", R"({"error":{"message":")" + std::string(kMaxJsonBody, 'x') + "\"}}"}},
         "Запрос не выполнен (HTTP 500)"},
        {"cut in the middle of an event",
         {{"events", json::array({{{"raw", "event: delta\ndata: {\"text\":\"a\"}\n\nevent: done\ndata: {\"sta"}}})},
          {"framing", "close"}},
         std::string(kCut)},
        {"done without its empty line",
         {{"events", json::array({{{"raw",
                                    "event: done\ndata: {\"status\":\"completed\",\"charged_kopecks\":1,"
                                    "\"balance_kopecks\":2}\n"}}})},
          {"framing", "close"}},
         std::string(kCut)},
        {"oversized event line",
         {{"events", json::array({{{"raw", "data: " + std::string(262'200, 'x') + "\n\n"}}})}, {"chunk_size", 65536}},
         "Событие SSE превысило допустимый размер"},
        {"error event",
         {{"events", json::array({{{"event", "error"}, {"data", {{"message", "Сбой\u001b"}}}}})}},
         "Сбой"},
    };
    for (const auto& c : cases) {
        json reply = c.reply;
        reply["method"] = "POST";
        reply["path"] = "/chat";
        cloud().reply(reply);
        auto answer = chat(conversation(1));
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().text, c.text) << c.name;
    }

    // A chunked stream that breaks off is a transport failure in the client's own words.
    reply_stream(test::answer_events({"a", "b"}), {{"chunks", json::array({"event: delta\n"})}, {"cut", true}});
    auto broken = chat(conversation(1));
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().text, kCut);
    EXPECT_FALSE(broken.error().text.empty());
}

TEST_F(ChatTest, ADeltaHookErrorEndsTheReading) {
    reply_stream(test::answer_events({"a", "b", "c"}));
    int calls = 0;
    auto answer =
        stream_chat(agent, kKey, conversation(1), Role::coder, std::nullopt, [&](std::string_view) -> Result<void> {
            ++calls;
            return fail("канал закрыт");
        });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "канал закрыт");
    EXPECT_EQ(calls, 1);
}

TEST_F(ChatTest, ASlowReplyEndsAtTheTimeLimit) {
    ApiAgent impatient = build_api_agent(cloud_options({.limits = {.total = 10s, .connect = 5s, .body = 400ms}}));
    reply_stream(test::answer_events({"a", "b", "c", "d"}), {{"chunk_size", 10}, {"delay", 0.3}});
    auto answer = stream_chat(impatient, kKey, conversation(1), Role::coder, std::nullopt, {});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().text.find("400 ms"), std::string::npos) << answer.error().text;
}

TEST_F(ChatTest, ChatStreamTaskUsesTheLoadedKey) {
    ASSERT_EQ(setenv("ORVANE_API_KEY", std::string(kKey).c_str(), 1), 0);
    std::vector<std::string> deltas;
    auto answer = chat_stream_task(agent, conversation(1), Role::fast, std::nullopt, [&](std::string_view text) {
        deltas.emplace_back(text);
        return Result<void>{};
    });
    ASSERT_TRUE(answer) << answer.error().text;
    EXPECT_EQ(deltas, (std::vector<std::string>{"Готово."}));
    EXPECT_EQ(cloud().requests().at(0).header("Authorization"), "Bearer " + std::string(kKey));

    ASSERT_EQ(setenv("ORVANE_API_KEY", "orv_short", 1), 0);
    auto refused = chat_stream_task(agent, conversation(0), Role::fast, std::nullopt, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Некорректный формат ключа CLI");  // before the message count
    EXPECT_EQ(cloud().requests().size(), 1u);
    unsetenv("ORVANE_API_KEY");
}

}  // namespace
}  // namespace orvane::api
