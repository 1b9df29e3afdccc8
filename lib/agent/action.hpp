// The agent's action protocol. Each step the model answers with exactly one `Action`, a JSON
// object tagged by "action"; `execute_action` runs it on the project under the agent's own
// limits and turns the outcome into an observation, a small JSON object that goes back to
// the model with every later step. Nothing here fails outward: a refused or failed action
// becomes {"error": sentence} and the model chooses again.
#pragma once
#include "agent/agent.hpp"
#include "agent/records.hpp"
#include "api/records.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::agent {

struct List {};
struct Search {
    std::string query;
};
struct Read {
    std::string path;
    std::uint64_t start = 0;  // first line, counted from 1 (0 is taken as 1)
    std::uint64_t lines = 0;  // clamped to 1..100
};
struct Replace {
    std::string path;
    std::string old_text;  // "old"
    std::string new_text;  // "new"
};
struct Create {
    std::string path;
    std::string text;
};
struct Verify {};
struct Done {
    std::string summary;
};
using Action = std::variant<List, Search, Read, Replace, Create, Verify, Done>;

inline constexpr std::size_t kMaxReplyBytes = 16000;
inline constexpr std::size_t kMaxObservationBytes = 5000;
inline constexpr std::uint32_t kMaxEdits = 6;
inline constexpr std::uint32_t kMaxVerificationRuns = 2;

inline constexpr std::string_view kNotOneAction = "Ответ должен состоять из одного JSON-объекта протокола.";
inline constexpr std::string_view kRedacted = "[содержимое скрыто защитой секретов]";
inline constexpr std::string_view kCutMarker = "\n[сокращено]";

// One Action from the whole text: an object (never an array), every key of its variant
// present, no other key and none twice, only white space after it. The error's wording is
// the JSON reader's and is never shown.
Result<Action> read_action(std::string_view text);

// A reply accepted as one action, with the trimmed text it came from.
struct AcceptedReply {
    Action action;
    std::string text;
};

// Accepts the model's answer when it was not cut short, its text trimmed of Unicode white
// space is at most 16000 bytes, and that text is exactly one action. Otherwise fails with
// kNotOneAction.
Result<AcceptedReply> accept_reply(const api::Answer& answer);

// The memory of one run; owned by the loop, changed by execute_action.
struct RunState {
    std::vector<nlohmann::json> observations;  // oldest first
    std::map<std::string, std::string> reads;  // path as written -> version it was read at
    std::set<std::string> executed;            // trimmed replies taken for execution
    std::uint32_t verification_runs = 0;
    AgentResult result;
};

// The run's fixed inputs that actions read.
struct RunInputs {
    const workspace::ProjectRoot& project;
    const Job& job;
    const ProgressSink& progress;
};

// Runs one action and appends exactly one observation to `state`; hands at most one tool
// event to the sink.
void execute_action(RunState& state, const RunInputs& inputs, const Action& action, std::string_view reply);

// Books one successful edit of `path` and answers its observation.
nlohmann::json record_changed_file(AgentResult& result, std::string_view path);

// Sets the run's verification outcome from a command run and answers its observation.
nlohmann::json verification_observation(AgentResult& result, const TerminalResult& run);

// The form in which a text is shown: the redaction notice when it holds a credential, else
// the text without control characters, cut at a character boundary at or below `limit`
// bytes with kCutMarker appended when it was longer.
std::string redact_or_truncate(std::string_view text, std::size_t limit);

// {"error": text}
nlohmann::json error_observation(std::string_view text);

// ---- Shapes ----

constexpr auto json_shape(core::json::Of<List>) {
    return core::json::record<List>("struct variant Action::List").refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Search>) {
    using core::json::field;
    return core::json::record<Search>("struct variant Action::Search", field("query", &Search::query)).refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Read>) {
    using core::json::field;
    return core::json::record<Read>("struct variant Action::Read", field("path", &Read::path),
                                    field("start", &Read::start), field("lines", &Read::lines))
        .refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Replace>) {
    using core::json::field;
    return core::json::record<Replace>("struct variant Action::Replace", field("path", &Replace::path),
                                       field("old", &Replace::old_text), field("new", &Replace::new_text))
        .refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Create>) {
    using core::json::field;
    return core::json::record<Create>("struct variant Action::Create", field("path", &Create::path),
                                      field("text", &Create::text))
        .refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Verify>) {
    return core::json::record<Verify>("struct variant Action::Verify").refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Done>) {
    using core::json::field;
    return core::json::record<Done>("struct variant Action::Done", field("summary", &Done::summary)).refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Action>) {
    return core::json::internally_tagged<Action>("internally tagged enum Action", "action", "list", "search", "read",
                                                 "replace", "create", "verify", "done");
}

}  // namespace orvane::agent
