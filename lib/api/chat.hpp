// The two chat requests the client library makes itself: one agent step (a single user
// message, answer read whole) and a streamed conversation whose text deltas are handed out as
// they arrive. Both refuse to send a credential, bound the request body before anything is
// sent, and read the answer with the event-stream reader.
#pragma once
#include "api/api_client.hpp"
#include "api/event_stream.hpp"
#include "api/records.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::api {

inline constexpr std::size_t kMaxChatMessages = 128;

struct StepOptions {
    std::optional<std::string> profile;
    std::optional<std::string> model;
    Role role = Role::coder;
};

Message user_message(std::string content);
// Messages as JSON values, for request bodies assembled as values.
nlohmann::json write_message(const Message& message);
nlohmann::json write_messages(std::span<const Message> messages);

// The secret guard for an agent step's content. The step message is compact JSON, whose
// escapes would stretch ordinary code across quotes and lines into something that looks
// like a random secret; so a JSON document is judged by its decoded strings (keys and
// values), each on its own, and any other text as it stands.
Result<void> check_step_content(std::string_view content);

Result<Answer> request_agent_step(const ApiAgent& agent, std::string_view key, std::string_view content,
                                  const StepOptions& options);

// `deltas` gets each cleaned text delta: the direct path's printer, or the daemon worker's
// blocking send into its connection's channel. Its error ends the reading with that error.
Result<Answer> stream_chat(const ApiAgent& agent, std::string_view key, std::span<const Message> messages, Role role,
                           const std::optional<std::string>& profile, const DeltaHook& deltas);

// The desktop's chat with an optionally chosen model (also an empty code): the same checks
// and headers as stream_chat, a body of `messages` and `model`, no profile. Sources the
// server sends anyway stay in the answer.
Result<Answer> request_chat(const ApiAgent& agent, std::string_view key, std::span<const Message> messages,
                            const std::optional<std::string>& model, Role role, const DeltaHook& deltas);

inline constexpr std::size_t kMaxSearchQueryChars = 250;

// The desktop's chat with web search. Checks in this order: the message count, each
// message's content, the raw query (the whole of it, also past what is sent), then the query
// trimmed of Unicode white space and cut to its first 250 characters must not be empty
// ("Введите поисковый запрос"), then the body's size. `sources` gets each complete source
// list as it is read.
Result<Answer> request_web_search_chat(const ApiAgent& agent, std::string_view key, std::span<const Message> messages,
                                       std::string_view raw_query, const std::optional<std::string>& model, Role role,
                                       const DeltaHook& deltas, const SourcesHook& sources);

// The daemon's chat worker: loads the API key, streams the chat, wipes the key.
Result<Answer> chat_stream_task(const ApiAgent& agent, std::span<const Message> messages, Role role,
                                const std::optional<std::string>& profile, const DeltaHook& sender);

}  // namespace orvane::api
