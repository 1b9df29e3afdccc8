/*
 * Turns messages into chat requests and the server's event stream into one Answer. Each request
 * function first checks what it was given, then builds a JSON value with its own members and
 * passes it to post_chat, which holds the size limit, the headers and the reading of the reply for
 * all of them. Nothing is sent before the checks have passed, and the first failure is returned as
 * it is. The daemon's entry point adds only the loading of the key.
 */
#include "api/chat.hpp"

#include "api/api_key.hpp"
#include "core/json_reader.hpp"
#include "core/random.hpp"
#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"
#include "net/event_lines.hpp"

#include <vector>

namespace orvane::api {

namespace {

constexpr std::string_view kTooLarge = "Этот запрос больше 1 МБ. Сократите текст или вложения";
constexpr std::string_view kNoStream = "Сервер не открыл поток ответа";
constexpr std::string_view kMessageCount = "Проверьте количество сообщений";
constexpr std::string_view kEventStream = "text/event-stream";
constexpr std::string_view kNoQuery = "Введите поисковый запрос";

// Posts a chat body to /chat and reads the answer's event stream.
Result<Answer> post_chat(const ApiAgent& agent, std::string_view key, const nlohmann::json& value, Role role,
                         const DeltaHook& deltas, const SourcesHook& sources = {}) {
    // kMaxChatBody bounds the compact form, so the indented text that is sent may be longer than
    // that.
    auto body = json_request_body(value, kMaxChatBody, kTooLarge);
    if (!body)
        return std::unexpected(std::move(body.error()));
    // Made anew on each call, so posting the same messages again carries a different key.
    auto idempotency_key = core::uuid_v4();
    if (!idempotency_key)
        return std::unexpected(std::move(idempotency_key.error()));

    // The header below takes a view of this buffer, so it is a named local that lives until send
    // has returned, not a temporary.
    const auto authorization = bearer(key);
    const std::string url = endpoint_url("/chat");
    const net::HttpRequest request{.method = "POST",
                                   .url = url,
                                   .headers = {{"Authorization", authorization.view()},
                                               {"Accept", kEventStream},
                                               {"Idempotency-Key", *idempotency_key},
                                               {"X-Orvane-Role", role_name(role)},
                                               {"X-Orvane-Client-Version", product::kClientVersion},
                                               {"Content-Type", kJsonContentType}},
                                   .body = *body};

    // The hooks below capture these by reference and fill them while send runs, so they have to
    // outlive that call.
    AnswerStreamReader reader(deltas, sources);
    std::optional<Answer> answer;
    std::optional<net::ResponseHead> refused;  // the head of a reply outside 2xx
    std::string refusal_body;
    // The head decides how the body is read: a refusal is collected as text, a reply that is not
    // an event stream ends the call, and anything else is fed to the reader. The status comes
    // first, so a JSON error reply is not mistaken for a missing stream.
    auto sent = agent.send(request, [&](const net::ResponseHead& head) -> Result<net::BodyHook> {
        if (!head.success()) {
            refused = head;
            return net::BodyHook([&](std::string_view chunk) -> Result<net::BodyStep> {
                // The collected size never passes the limit, so the subtraction cannot wrap. With
                // 262000 bytes held, a chunk of 144 still fits and one of 145 fails.
                if (chunk.size() > kMaxJsonBody - refusal_body.size())
                    return fail(net::body_limit_error(kMaxJsonBody));
                refusal_body.append(chunk);
                return net::BodyStep::more;
            });
        }
        if (!net::is_event_stream_type(head.content_type()))
            return fail(std::string(kNoStream));
        return net::BodyHook([&](std::string_view chunk) -> Result<net::BodyStep> {
            auto fed = reader.feed(chunk);
            if (!fed)
                return std::unexpected(std::move(fed.error()));
            // feed has three outcomes: an error, an empty optional while the answer is incomplete,
            // or the finished answer.
            if (!*fed)
                return net::BodyStep::more;
            answer = std::move(**fed);
            return net::BodyStep::stop;  // whatever follows `done` is never read
        });
    });
    // Looked at before `sent`, so a refusal whose body was too long or broke off is still reported
    // as a refusal. The reading error then travels as the response's body, and the error text
    // falls back to the status.
    if (refused) {
        Result<std::string> text =
            sent ? Result<std::string>(std::move(refusal_body)) : std::unexpected(std::move(sent.error()));
        return std::unexpected(api_error_from_response(net::HttpResponse{std::move(*refused), std::move(text)}));
    }
    // Covers the connection's own errors as well as those returned by the hooks, such as a wrong
    // content type or a failed feed.
    if (!sent)
        return std::unexpected(std::move(sent.error()));
    if (answer)
        return std::move(*answer);
    // The stream ended without a finished answer, so the reader is told that no more input comes
    // and settles the result.
    return reader.finish();
}

// The checks every conversation passes before its body is built: 1 to 128 messages, and no
// content holding a credential (roles are not looked at).
Result<void> check_conversation(std::span<const Message> messages) {
    if (messages.empty() || messages.size() > kMaxChatMessages)
        return fail(std::string(kMessageCount));
    for (const auto& message : messages)
        if (auto clean = guard::find_secret(message.content); !clean)
            return clean;
    return {};
}

}  // namespace

Message user_message(std::string content) { return Message{"user", std::move(content)}; }

nlohmann::json write_message(const Message& message) {
    // nlohmann::json turns a braced list of pairs that each begin with a string into an object,
    // not an array; the request bodies below rely on the same rule.
    return nlohmann::json{{"role", message.role}, {"content", message.content}};
}

nlohmann::json write_messages(std::span<const Message> messages) {
    auto array = nlohmann::json::array();
    for (const auto& message : messages)
        array.push_back(write_message(message));
    return array;
}

Result<void> check_step_content(std::string_view content) {
    core::json::Reader reader(content);
    auto document = reader.value();
    // Text after the first value also makes this fail, so `{"a":1} x` is judged as plain text in
    // one piece.
    if (!document || !reader.finish())
        return guard::find_secret(content);
    // An explicit stack takes the place of recursion, so deep nesting does not use up the call
    // stack here. For {"k":["a","b"]} it checks "k", pushes the array, then checks "b" and "a".
    // The pointers stay valid because the document is not changed.
    std::vector<const nlohmann::json*> pending{&*document};
    while (!pending.empty()) {
        // This refers to the node in the document and not to the vector's slot, so it survives
        // pop_back and the pushes below.
        const nlohmann::json& value = *pending.back();
        pending.pop_back();
        if (value.is_string()) {
            if (auto found = guard::find_secret(value.get_ref<const std::string&>()); !found)
                return found;
        } else if (value.is_object()) {
            // Names are not values of their own and would never reach the stack, so they are
            // checked here. Numbers, booleans and nulls match no branch and are passed over.
            for (const auto& [name, member] : value.items()) {
                if (auto found = guard::find_secret(name); !found)
                    return found;
                pending.push_back(&member);
            }
        } else if (value.is_array()) {
            for (const auto& element : value)
                pending.push_back(&element);
        }
    }
    return {};
}

Result<Answer> request_agent_step(const ApiAgent& agent, std::string_view key, std::string_view content,
                                  const StepOptions& options) {
    const Message message = user_message(std::string(content));
    // check_conversation would judge the JSON text with its escapes, so a step has its own check.
    // With exactly one message the count needs none.
    if (auto clean = check_step_content(message.content); !clean)
        return std::unexpected(std::move(clean.error()));
    nlohmann::json body{{"agent_step", true}, {"messages", write_messages(std::span(&message, 1))}};
    if (options.profile)
        body["profile"] = *options.profile;
    if (options.model)
        body["model"] = *options.model;
    // The empty hook means no deltas are handed out; the caller gets the text only in the returned
    // answer.
    return post_chat(agent, key, body, options.role, {});
}

Result<Answer> stream_chat(const ApiAgent& agent, std::string_view key, std::span<const Message> messages, Role role,
                           const std::optional<std::string>& profile, const DeltaHook& deltas) {
    if (auto checked = check_conversation(messages); !checked)
        return std::unexpected(std::move(checked.error()));
    nlohmann::json body{{"messages", write_messages(messages)}};
    if (profile)
        body["profile"] = *profile;
    return post_chat(agent, key, body, role, deltas);
}

Result<Answer> request_chat(const ApiAgent& agent, std::string_view key, std::span<const Message> messages,
                            const std::optional<std::string>& model, Role role, const DeltaHook& deltas) {
    if (auto checked = check_conversation(messages); !checked)
        return std::unexpected(std::move(checked.error()));
    nlohmann::json body{{"messages", write_messages(messages)}};
    // Tests whether a model was given, not whether it is non-empty: an empty string is sent as
    // "model": "".
    if (model)
        body["model"] = *model;
    return post_chat(agent, key, body, role, deltas);
}

Result<Answer> request_web_search_chat(const ApiAgent& agent, std::string_view key, std::span<const Message> messages,
                                       std::string_view raw_query, const std::optional<std::string>& model, Role role,
                                       const DeltaHook& deltas, const SourcesHook& sources) {
    if (auto checked = check_conversation(messages); !checked)
        return std::unexpected(std::move(checked.error()));
    if (auto clean = guard::find_secret(raw_query); !clean)
        return std::unexpected(std::move(clean.error()));
    // Trimming comes before cutting, so leading white space does not use up the allowance: three
    // spaces and 260 letters give 250 letters, not 247. The cut counts characters, not bytes.
    const auto query = core::utf8_prefix_chars(core::trim_white_space(raw_query), kMaxSearchQueryChars);
    if (query.empty())
        return fail(std::string(kNoQuery));
    nlohmann::json body{{"messages", write_messages(messages)}, {"search_query", query}, {"web_search", true}};
    if (model)
        body["model"] = *model;
    return post_chat(agent, key, body, role, deltas, sources);
}

Result<Answer> chat_stream_task(const ApiAgent& agent, std::span<const Message> messages, Role role,
                                const std::optional<std::string>& profile, const DeltaHook& sender) {
    // Loaded for each chat, so a key stored since the last one is picked up without a restart
    // unless ORVANE_API_KEY is set. It also comes before the message checks, so a missing key is
    // reported first.
    auto key = load_api_key();
    if (!key)
        return std::unexpected(std::move(key.error()));
    return stream_chat(agent, key->view(), messages, role, profile, sender);
    // The key's buffer is wiped when it goes out of scope, whatever the outcome.
}

}  // namespace orvane::api
