/*
 * Runs the chat commands through a real dispatcher against a fake cloud, and the routing road also
 * against a fake and a real daemon. The tests compare the exact answer text, the request that
 * arrived and the messages on the two page channels. The fixture's clock decides how the stream is
 * split: standing still it leaves one flush at the end, stepping it lets every fragment out by
 * itself.
 */
#include "desktop/src/chat/chat_commands.hpp"

#include "api/api_key.hpp"
#include "daemon/client.hpp"
#include "daemon/server.hpp"
#include "desktop/testing/cloud_fixture.hpp"
#include "support/fake_daemon.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orvane::desktop::chat {
namespace {

using namespace std::chrono_literals;
using host::Json;

const std::string kKey = "orv_" + std::string(43, 'C');
// The numbers tie the channel arguments in the call to the recording channels looked up
// afterwards.
constexpr std::uint64_t kSources = 1, kStream = 2;

Json source(std::string title, std::string url = "https://example.org/a") {
    return {{"title", std::move(title)}, {"url", std::move(url)}, {"domain", "example.org"}};
}

// A null model or query stays in the object as a null member, so these calls test an absent value
// and not a missing key.
Json ask_args(Json model, Json search_query, Json messages = Json::array({{{"role", "user"}, {"content", "вопрос"}}})) {
    return {{"messages", std::move(messages)},
            {"role", "coder"},
            {"model", std::move(model)},
            {"searchQuery", std::move(search_query)},
            {"sources", host::fake::channel_arg(kSources)},
            {"stream", host::fake::channel_arg(kStream)}};
}

// The keys of a JSON object's text in the order they stand there.
std::vector<std::string> keys_in_order(const std::string& text) {
    std::vector<std::string> keys;
    const Json value = Json::parse(text);
    std::vector<std::pair<std::size_t, std::string>> found;
    // Iterating the parsed object does not give the order of the text, so each key is looked up in
    // the text itself. The newline and exactly two spaces match top-level members of an indented
    // body; a nested key stands deeper and is not found by mistake.
    for (const auto& [key, member] : value.items())
        found.emplace_back(text.find("\n  \"" + key + "\""), key);
    std::sort(found.begin(), found.end());
    for (auto& [at, key] : found)
        keys.push_back(key);
    return keys;
}

class ChatCommands : public commands::fake::CloudCommandTest {
protected:
    struct Asked {
        host::fake::Reply reply;
        std::vector<std::string> stream;   // texts as sent
        std::vector<std::string> sources;  // texts as sent
    };

    // Calls `ask` as the page does, with its two channels held here, and waits for the answer.
    // `while_running` gets the stream channel and runs on this thread while the call goes on.
    Asked ask(Json args, std::function<void(host::fake::RecordingChannel&)> while_running = {}) {
        auto fake = host::fake::make_call("ask", std::move(args));
        auto table = commands::sorted_table(chat_commands());
        // The dispatcher is built here so that the call's channels can be reached while the
        // command is still running.
        commands::Dispatcher dispatcher(fixture.context, std::move(*table));
        EXPECT_TRUE(dispatcher.handle_invoke(fake.call));
        // This comes after the dispatch and before the wait: the callback may block until text
        // arrives, which needs the job to be running already.
        if (while_running)
            while_running(*fake.channel(kStream));
        for (auto until = std::chrono::steady_clock::now() + 60s;
             fake.log->replies().empty() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(2ms);
        auto reply = fake.log->only();
        EXPECT_TRUE(reply) << "no single answer";
        // A missing reply has been reported above; an empty one takes its place so that the
        // caller's comparisons can still run.
        return {reply.value_or(host::fake::Reply{}), fake.channel(kStream)->texts(), fake.channel(kSources)->texts()};
    }

    // A clock that moves 17 ms on every reading: each fragment leaves at once.
    void step_clock() {
        fixture.context.now = [this] {
            const auto reading = now.load();
            now = reading + 17ms;  // only the one job thread reads it
            return reading;
        };
    }

    // Each message is a JSON string of its own. Joining the decoded texts makes a check
    // independent of where the fragments were split.
    static std::string joined(const std::vector<std::string>& stream) {
        std::string text;
        for (const auto& message : stream)
            text += Json::parse(message).get<std::string>();
        return text;
    }
};

TEST_F(ChatCommands, EachRoadSendsItsOwnBody) {
    ASSERT_TRUE(api::store_api_key(kKey));
    struct Case {
        Json model, query;
        // An empty list marks the case that must be refused before anything is sent.
        std::vector<std::string> keys;
        bool with_variable = false;  // the routing road's direct path
    };
    const Case cases[] = {
        {nullptr, "погода", {"messages", "search_query", "web_search"}},
        {"m-1", "  ", {}},  // blank query: the web-search road, refused before sending
        {"m-1", "погода", {"messages", "model", "search_query", "web_search"}},
        {"", nullptr, {"messages", "model"}},
        {"m-1", nullptr, {"messages", "model"}},
        {nullptr, nullptr, {"messages"}, true},
    };
    std::set<std::string> idempotency_keys;
    for (const auto& c : cases) {
        // Clears the previous case's requests, so that exactly one is expected below.
        cloud().reset();
        // Lives for one round of the loop, so the variable is set for the last case alone. There
        // it sends the routing road straight to the cloud.
        std::optional<test::ScopedEnv> variable;
        if (c.with_variable)
            variable.emplace("ORVANE_API_KEY", kKey);
        auto asked = ask(ask_args(c.model, c.query));
        const auto sent = cloud().requests();
        if (c.keys.empty()) {
            EXPECT_EQ(asked.reply.error, "Введите поисковый запрос");
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(asked.reply.value_text, R"({"text":"Готово.","usage":{"tokens_in":12,"tokens_out":34,)"
                                          R"("charged_kopecks":5,"balance_kopecks":995},"truncated":false})")
            << c.model << c.query;
        ASSERT_EQ(sent.size(), 1u);
        // The model appears in the body when one was given, even an empty one, and the two search
        // members appear together or not at all.
        EXPECT_EQ(keys_in_order(sent[0].body), c.keys) << c.model << c.query;
        std::vector<std::string> headers;
        for (const auto& h : sent[0].headers)
            headers.push_back(h.name);
        // The list is compared whole, so an extra header, a lost one or a changed order fails the
        // test.
        EXPECT_EQ(headers,
                  (std::vector<std::string>{"Host", "Authorization", "Accept", "Idempotency-Key", "X-Orvane-Role",
                                            "X-Orvane-Client-Version", "Content-Type", "Content-Length"}));
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + kKey);
        idempotency_keys.insert(sent[0].header("Idempotency-Key").value_or(""));
        const Json body = Json::parse(sent[0].body);
        if (!c.model.is_null()) {
            EXPECT_EQ(body.at("model"), c.model);
        }
        EXPECT_EQ(asked.stream, (std::vector<std::string>{R"("Готово.")"}));  // one flush: the clock stood still
        EXPECT_TRUE(asked.sources.empty());
    }
    // Six cases, one of them refused before sending: five requests, and each must carry a key of
    // its own.
    EXPECT_EQ(idempotency_keys.size(), 5u);
}

TEST_F(ChatCommands, TheDirectRoadsNeedAKeyBeforeAnything) {
    const Json too_many = Json(std::vector<Json>(129, {{"role", "user"}, {"content", "q"}}));
    // The empty query counts as a query and takes the web-search road. Both calls also carry too
    // many messages, yet the missing key is what they report.
    for (auto [model, query] : {std::pair<Json, Json>{nullptr, ""}, {"m", nullptr}}) {
        EXPECT_EQ(ask(ask_args(model, query, too_many)).reply.error, std::string(api::kKeyNotFound));
    }
    ASSERT_TRUE(api::store_api_key(kKey));
    // With a key stored, the same 129 messages are refused for their number, still before any
    // request.
    EXPECT_EQ(ask(ask_args("m", nullptr, too_many)).reply.error, "Проверьте количество сообщений");
    EXPECT_TRUE(cloud().requests().empty());
}

TEST_F(ChatCommands, ArgumentsAreReadInTheTablesOrder) {
    struct Case {
        Json args;
        std::string error;
    };
    Json no_stream = ask_args(nullptr, nullptr);
    no_stream.erase("stream");
    Json bad_role = ask_args(nullptr, nullptr);
    // This call has two faults, a role in the wrong case and no messages. The messages are read
    // first, so theirs is the error expected.
    bad_role["role"] = "Coder";
    bad_role.erase("messages");
    Json bad_message = ask_args(nullptr, nullptr, Json::array({{{"role", "user"}}}));
    const Case cases[] = {
        {no_stream, "command ask missing required key stream"},
        {bad_role, "command ask missing required key messages"},
        {bad_message, "command ask invalid type for key messages: missing field `content`"},
    };
    for (const auto& c : cases) {
        auto fake = fixture.invoke(chat_commands(), "ask", c.args);
        ASSERT_TRUE(fake.reply()) << c.error;
        EXPECT_EQ(fake.reply()->error, c.error);
    }
}

TEST_F(ChatCommands, SourceListsReachTheirChannelOnlyOnTheWebSearchRoad) {
    ASSERT_TRUE(api::store_api_key(kKey));
    step_clock();
    auto events = test::answer_events({"Пер", "вый ", "ответ"});
    const Json first = {{"event", "sources"}, {"data", {{"items", Json::array({source("Один")})}}}};
    const Json second = {{"event", "sources"},
                         {"data", {{"items", Json::array({source("Два"), source("x", "ftp://example.org")})}}}};
    events.insert(events.begin() + 1, first);
    // The index counts the list as it stands after the first insertion: the source lists end up at
    // places 1 and 3, with a piece of the answer between them.
    events.insert(events.begin() + 3, second);
    cloud().reply({{"method", "POST"}, {"path", "/chat"}, {"events", events}});
    auto asked = ask(ask_args(nullptr, "q"));
    ASSERT_FALSE(asked.reply.error) << *asked.reply.error;
    // Each list arrives as one message, and the second does not repeat the first. The entry with
    // an ftp address is dropped from its list while its neighbour stays.
    EXPECT_EQ(asked.sources,
              (std::vector<std::string>{R"([{"title":"Один","url":"https://example.org/a","domain":"example.org"}])",
                                        R"([{"title":"Два","url":"https://example.org/a","domain":"example.org"}])"}));
    // The final answer carries the last list, in the same text that went to the channel, and not a
    // union of both.
    EXPECT_NE(asked.reply.value_text.find(R"("sources":)" + asked.sources[1] + R"(,"usage")"), std::string::npos)
        << asked.reply.value_text;
    EXPECT_EQ(asked.stream, (std::vector<std::string>{R"("Пер")", R"("вый ")", R"("ответ")"}));

    cloud().reply({{"method", "POST"},
                   {"path", "/chat"},
                   {"events", test::answer_events({"a"}, 5, 995, Json::array({source("x", "javascript:0")}))}});
    asked = ask(ask_args(nullptr, "q"));
    // The one source has an address that is refused, which leaves an empty list. It is still sent
    // and still stands in the answer, unlike the next case, where no list came and the member is
    // absent.
    EXPECT_EQ(asked.sources, (std::vector<std::string>{"[]"}));
    EXPECT_NE(asked.reply.value_text.find(R"("sources":[],)"), std::string::npos) << asked.reply.value_text;

    asked = ask(ask_args(nullptr, "q"));  // no sources event
    EXPECT_TRUE(asked.sources.empty());
    EXPECT_EQ(asked.reply.value_text.find("sources"), std::string::npos);

    cloud().reply({{"method", "POST"},
                   {"path", "/chat"},
                   {"events", test::answer_events({"a"}, 5, 995, Json::array({source("Скрытый")}))}});
    asked = ask(ask_args("m", nullptr));
    // Without a web search the sources are not sent to their channel, although the answer still
    // contains them.
    EXPECT_TRUE(asked.sources.empty());
    EXPECT_NE(asked.reply.value_text.find(R"("sources":[{"title":"Скрытый")"), std::string::npos);
}

TEST_F(ChatCommands, AStreamClosedByThePageEndsTheExchange) {
    ASSERT_TRUE(api::store_api_key(kKey));
    // Needed for the callback below: with a clock that stands still no text would leave before the
    // end, and the wait for the first fragment would last for the whole stream.
    step_clock();
    std::vector<std::string> pieces(200, "слово ");
    cloud().reply({{"method", "POST"},
                   {"path", "/chat"},
                   {"events", test::answer_events(pieces)},
                   {"chunk_size", 40},
                   {"delay", 0.05}});  // about 20 s in all
    const auto started = std::chrono::steady_clock::now();
    auto asked = ask(ask_args("m", nullptr), [](host::fake::RecordingChannel& stream) {
        // Closing waits for the first fragment, so the page leaves in the middle of the stream and
        // not before it.
        while (stream.texts().empty())
            std::this_thread::sleep_for(2ms);
        stream.close();  // the page went away
    });
    // The send that meets the closed channel fails, and its error ends the request and becomes the
    // command's answer.
    EXPECT_EQ(asked.reply.error, "channel closed");
    EXPECT_FALSE(asked.stream.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s) << "read on after the page went";
    // The fake answers the next request on a fresh connection: the streamed one was dropped.
    auto next = ask(ask_args("m", nullptr));
    ASSERT_FALSE(next.reply.error) << *next.reply.error;
    const auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].connection, sent[1].connection);
}

// Adds a runtime directory whose socket path a daemon can listen on, so the routing road finds
// one.
class ChatThroughTheDaemon : public ChatCommands {
protected:
    test::RuntimeDir runtime;
};

// Wraps one daemon message in the form the fake daemon plays back.
Json frame(const char* type, Json value) { return {{"frame", {{"type", type}, {"value", std::move(value)}}}}; }

TEST_F(ChatThroughTheDaemon, TheRoutingRoadAsksTheDaemonThatListens) {
    step_clock();
    // The null token count and the true `truncated` flag must pass through unchanged.
    const Json answer = {
        {"text", "от демона"},
        {"sources", Json::array({source("Д")})},
        {"usage", {{"tokens_in", nullptr}, {"tokens_out", 2}, {"charged_kopecks", 3}, {"balance_kopecks", 4}}},
        {"truncated", true}};
    test::FakeDaemon daemon(runtime.socket(),
                            Json::array({frame("delta", "от "), frame("delta", "демона"), frame("answer", answer)}));
    ASSERT_TRUE(daemon.ok());
    auto asked = ask(ask_args(nullptr, nullptr));  // no key anywhere: the daemon has its own
    EXPECT_EQ(asked.reply.value_text,
              R"({"text":"от демона","sources":[{"title":"Д","url":"https://example.org/a","domain":"example.org"}],)"
              R"("usage":{"tokens_in":null,"tokens_out":2,"charged_kopecks":3,"balance_kopecks":4},"truncated":true})");
    // The daemon is sent the conversation and the role, with a null profile because the command
    // passes none.
    EXPECT_EQ(daemon.next_request(),
              R"({"type":"ask","messages":[{"role":"user","content":"вопрос"}],"role":"coder","profile":null})");
    EXPECT_EQ(joined(asked.stream), "от демона");
    // The daemon's sources arrive inside the answer; on this road nothing goes to the sources
    // channel.
    EXPECT_TRUE(asked.sources.empty());
    EXPECT_TRUE(cloud().requests().empty());

    // With the variable set the request goes straight to the cloud, whoever listens.
    test::ScopedEnv variable("ORVANE_API_KEY", kKey);
    asked = ask(ask_args(nullptr, nullptr));
    EXPECT_EQ(joined(asked.stream), "Готово.");
    EXPECT_EQ(cloud().requests().size(), 1u);
}

TEST_F(ChatThroughTheDaemon, TheRealDaemonAnswersFromTheCloud) {
    ASSERT_TRUE(api::store_api_key(kKey));
    // The thread is asked to stop and joined when it leaves scope, so a failed ASSERT below does
    // not leave the daemon running.
    std::jthread daemon_thread([&](std::stop_token stop) {
        daemon::DaemonOptions options{
            .http = cloud_options(api::api_agent_options()), .console_signals = false, .stop = stop};
        auto ran = daemon::run_daemon(options);
        EXPECT_TRUE(ran) << ran.error().text;
    });
    // Waits up to 20 seconds until the daemon answers a ping. An ask sent sooner could find nobody
    // listening.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        auto ping = daemon::ping_daemon();
        if (ping && *ping)
            break;
        std::this_thread::sleep_for(20ms);
    }
    cloud().reply({{"method", "POST"}, {"path", "/chat"}, {"events", test::answer_events({"Через ", "демон"})}});
    auto asked = ask(ask_args(nullptr, nullptr));
    ASSERT_FALSE(asked.reply.error) << *asked.reply.error;
    EXPECT_EQ(Json::parse(asked.reply.value_text).at("text"), "Через демон");
    EXPECT_EQ(joined(asked.stream), "Через демон");
    const auto sent = cloud().requests();
    ASSERT_EQ(sent.size(), 1u);
    // The body that the daemon sends has the same single member as the direct request without a
    // model or a query.
    EXPECT_EQ(keys_in_order(sent[0].body), (std::vector<std::string>{"messages"}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + kKey);
    daemon_thread.request_stop();
}

class SearchQuoteCommand : public commands::fake::CloudCommandTest {
protected:
    host::fake::Reply quote(Json args) { return call(chat_commands(), "search_quote", std::move(args)); }
};

TEST_F(SearchQuoteCommand, AnswersTheServersQuoteInItsOrder) {
    const Json args = {{"role", "fast"}, {"model", nullptr}, {"webSearch", true}};
    // No key is stored yet, so the quote fails with the same error as the direct chat roads.
    EXPECT_EQ(quote(args).error, std::string(api::kKeyNotFound));
    ASSERT_TRUE(api::store_api_key(kKey));
    cloud().reply(
        {{"method", "POST"},
         {"path", "/chat/quote"},
         {"body", R"({"web_search":true,"search_kopecks":-3,"x":null,"search_available":false,"price_kopecks":7})"}});
    // The members come out in a fixed order whatever the server's was, the unknown `x` is dropped,
    // and the negative price is passed on as it came.
    EXPECT_EQ(quote(args).value_text,
              R"({"price_kopecks":7,"search_available":false,"search_kopecks":-3,"web_search":true})");
    const auto sent = cloud().requests().back();
    // A null model is sent as an empty string and not left out.
    EXPECT_EQ(sent.body, "{\n  \"model\": \"\",\n  \"web_search\": true\n}");
    EXPECT_EQ(sent.header("X-Orvane-Role"), "fast");
    // `model` is given and valid here, so the error concerns the absent flag alone.
    EXPECT_EQ(quote({{"role", "fast"}, {"model", "m"}}).error, "command search_quote missing required key webSearch");
}

}  // namespace
}  // namespace orvane::desktop::chat
