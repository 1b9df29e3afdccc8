// The desktop's two direct chat requests: with a chosen model, and with web search.
#include "api/chat.hpp"

#include "core/json_writer.hpp"
#include "guard/secret_guard.hpp"
#include "support/fake_cloud.hpp"

#include <gtest/gtest.h>

namespace orvane::api {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "orv_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";
constexpr std::string_view kTooLarge = "Этот запрос больше 1 МБ. Сократите текст или вложения";
constexpr std::string_view kMessageCount = "Проверьте количество сообщений";
constexpr std::string_view kNoQuery = "Введите поисковый запрос";
const std::string kPrivateKey = "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n-----END RSA PRIVATE KEY-----";

json source(std::string title, std::string url = "https://example.org/a") {
    return {{"title", std::move(title)}, {"url", std::move(url)}, {"domain", "example.org"}};
}

class ChatRoadsTest : public test::FakeCloudTest {
protected:
    ApiAgent agent = build_api_agent(cloud_options(api_agent_options()));
    std::vector<std::string> deltas;
    std::vector<std::string> source_lists;  // each list as write_web_source writes it

    static std::vector<Message> conversation(std::size_t count, std::string_view text = "вопрос") {
        return std::vector<Message>(count, Message{"user", std::string(text)});
    }

    DeltaHook delta_hook() {
        return [this](std::string_view text) -> Result<void> {
            deltas.emplace_back(text);
            return {};
        };
    }
    SourcesHook sources_hook() {
        return [this](const std::vector<WebSource>& sources) -> Result<void> {
            write_web_source(source_lists.emplace_back(), sources);
            return {};
        };
    }

    Result<Answer> search(std::span<const Message> messages, std::string_view query,
                          std::optional<std::string> model = std::nullopt) {
        return request_web_search_chat(agent, kKey, messages, query, model, Role::coder, delta_hook(), sources_hook());
    }

    static json sent_body(std::size_t index = 0) { return json::parse(cloud().requests().at(index).body); }
};

TEST_F(ChatRoadsTest, BodiesCarryTheirMembersInByteOrder) {
    struct Case {
        std::string name;
        std::function<Result<Answer>()> call;
        std::vector<std::string> keys;
    };
    const auto one = conversation(1);
    const Case cases[] = {
        {"no model", [&] { return request_chat(agent, kKey, one, std::nullopt, Role::fast, {}); }, {"messages"}},
        {"empty model", [&] { return request_chat(agent, kKey, one, "", Role::fast, {}); }, {"messages", "model"}},
        {"search", [&] { return search(one, "погода"); }, {"messages", "search_query", "web_search"}},
        {"search with a model",
         [&] { return search(one, "погода", "m-1"); },
         {"messages", "model", "search_query", "web_search"}},
    };
    for (const auto& c : cases) {
        cloud().reset();
        auto answer = c.call();
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().text;
        const auto sent = cloud().requests();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        std::vector<std::string> keys;
        const json body = json::parse(sent[0].body);
        for (const auto& [key, value] : body.items())
            keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.name;
        // The wire text keeps that order too (the parse above would sort any order).
        std::size_t at = 0;
        for (const auto& key : c.keys) {
            const auto found = sent[0].body.find("\"" + key + "\"", at);
            ASSERT_NE(found, std::string::npos) << c.name << ": " << key;
            at = found;
        }
        std::vector<std::string> names;
        for (const auto& h : sent[0].headers)
            names.push_back(h.name);
        EXPECT_EQ(names,
                  (std::vector<std::string>{"Host", "Authorization", "Accept", "Idempotency-Key", "X-Orvane-Role",
                                            "X-Orvane-Client-Version", "Content-Type", "Content-Length"}))
            << c.name;
    }
    EXPECT_EQ(cloud().requests().at(0).header("X-Orvane-Role"), "coder");
    EXPECT_EQ(sent_body()["model"], "m-1");
    EXPECT_EQ(sent_body()["web_search"], true);
}

TEST_F(ChatRoadsTest, TheQueryIsTrimmedAndCutToTwoHundredFiftyCharacters) {
    const std::string cyrillic250 = [] {
        std::string s;
        for (int i = 0; i < 250; ++i)
            s += "ж";
        return s;
    }();
    struct Case {
        std::string raw;
        std::string sent;
    };
    const Case cases[] = {
        {"  погода в Москве \t\n", "погода в Москве"},  {"\u3000\u00a0запрос\u2028", "запрос"},
        {std::string(300, 'q'), std::string(250, 'q')}, {cyrillic250, cyrillic250},
        {" " + cyrillic250 + "ё", cyrillic250},
    };
    for (const auto& c : cases) {
        cloud().reset();
        ASSERT_TRUE(search(conversation(1), c.raw)) << c.raw;
        EXPECT_EQ(sent_body()["search_query"], c.sent) << c.raw;
    }
}

TEST_F(ChatRoadsTest, ChecksComeInOrderAndSendNothing) {
    const auto overhead = [](std::string_view query) {
        return core::json::compact(json{{"messages", write_messages(conversation(1, ""))},
                                        {"search_query", query},
                                        {"web_search", true}})
            .size();
    };
    const std::string fits(kMaxChatBody - overhead("q"), 'a');
    auto with_secret = conversation(3);
    with_secret[1].content = kPrivateKey;
    const std::string secret(guard::kSecretRefusal);
    struct Case {
        std::string name;
        std::vector<Message> messages;
        std::string query;
        std::string error;  // empty: sent
    };
    const Case cases[] = {
        {"129 messages before the query", conversation(129), "", std::string(kMessageCount)},
        {"no messages", {}, "q", std::string(kMessageCount)},
        {"a secret in a message before a blank query", with_secret, " ", secret},
        {"a secret past the 250th character", conversation(1), std::string(260, 'q') + " " + kPrivateKey, secret},
        {"blank query", conversation(1), " \t\u3000", std::string(kNoQuery)},
        {"empty query", conversation(1), "", std::string(kNoQuery)},
        {"one byte over 1 MiB", conversation(1, fits + "a"), "q", std::string(kTooLarge)},
        {"exactly 1 MiB", conversation(1, fits), "q", ""},
    };
    for (const auto& c : cases) {
        cloud().reset();
        auto answer = search(c.messages, c.query);
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << c.name << ": " << answer.error().text;
            EXPECT_EQ(cloud().requests().size(), 1u) << c.name;
            continue;
        }
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().text, c.error) << c.name;
        EXPECT_TRUE(cloud().requests().empty()) << c.name;
    }
}

TEST_F(ChatRoadsTest, SourceListsReachTheHookWholeAndTheAnswerKeepsTheLast) {
    auto events = test::answer_events({"Ответ"});
    const json first = json::array({source("Первый")});
    const json second = json::array({source("Второй"), source("Не http", "ftp://example.org/x"), source("Третий")});
    const json first_event = {{"event", "sources"}, {"data", {{"items", first}}}};
    const json second_event = {{"event", "sources"}, {"data", {{"items", second}}}};
    events.insert(events.begin() + 1, first_event);
    events.insert(events.begin() + 2, second_event);
    cloud().reply({{"method", "POST"}, {"path", "/chat"}, {"events", events}});
    auto answer = search(conversation(1), "q");
    ASSERT_TRUE(answer) << answer.error().text;
    ASSERT_EQ(source_lists.size(), 2u);
    EXPECT_EQ(source_lists[0], R"([{"title":"Первый","url":"https://example.org/a","domain":"example.org"}])");
    EXPECT_EQ(source_lists[1], R"([{"title":"Второй","url":"https://example.org/a","domain":"example.org"},)"
                               R"({"title":"Третий","url":"https://example.org/a","domain":"example.org"}])");
    std::string written;
    write_answer(written, *answer);
    EXPECT_NE(written.find(R"("sources":[{"title":"Второй")"), std::string::npos) << written;
    EXPECT_EQ(deltas, (std::vector<std::string>{"Ответ"}));

    // Filtered to nothing: an empty list, still carried; no event at all: no list.
    source_lists.clear();
    cloud().reply({{"method", "POST"},
                   {"path", "/chat"},
                   {"events", test::answer_events({"a"}, 5, 995, json::array({source("x", "javascript:1")}))}});
    auto emptied = search(conversation(1), "q");
    ASSERT_TRUE(emptied);
    EXPECT_EQ(source_lists, (std::vector<std::string>{"[]"}));
    written.clear();
    write_answer(written, *emptied);
    EXPECT_NE(written.find(R"("sources":[])"), std::string::npos) << written;

    source_lists.clear();
    auto none = search(conversation(1), "q");
    ASSERT_TRUE(none);
    EXPECT_TRUE(source_lists.empty());
    EXPECT_FALSE(none->sources);

    // The model road reads the same events without handing any list out.
    cloud().reply({{"method", "POST"},
                   {"path", "/chat"},
                   {"events", test::answer_events({"a"}, 5, 995, json::array({source("x")}))}});
    auto model = request_chat(agent, kKey, conversation(1), "m", Role::coder, delta_hook());
    ASSERT_TRUE(model);
    EXPECT_TRUE(source_lists.empty());
    ASSERT_TRUE(model->sources);
    EXPECT_EQ(model->sources->size(), 1u);
}

TEST_F(ChatRoadsTest, ASourcesHookErrorEndsTheReading) {
    cloud().reply({{"method", "POST"},
                   {"path", "/chat"},
                   {"events", test::answer_events({"a"}, 5, 995, json::array({source("x")}))}});
    auto answer =
        request_web_search_chat(agent, kKey, conversation(1), "q", std::nullopt, Role::coder, {},
                                [](const std::vector<WebSource>&) -> Result<void> { return fail("channel closed"); });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().text, "channel closed");
}

}  // namespace
}  // namespace orvane::api
