// The answer of a chat request, read from the server-sent event stream of a `/chat` reply:
// text deltas, web sources, token usage, and the `done` event with cost, balance and the
// truncation flag. Every delta and error message passes strip_control_chars before it is
// kept, shown or reported.
//
// AnswerStreamReader is a state machine fed the body in chunks of any size (libcurl's write
// callback hands them over as they arrive). The line, event and answer limits are enforced
// as bytes arrive, so memory stays bounded however long or hostile the stream: a line that
// never ends fails at the limit without buffering more. The answer is complete at the `done`
// event; whatever follows it is never looked at.
#pragma once
#include "api/records.hpp"
#include "core/result.hpp"
#include "net/event_lines.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::api {

inline constexpr std::size_t kMaxEventLine = 262'144;     // one line, its line feed included
inline constexpr std::size_t kMaxEventData = 262'143;     // the data of one event
inline constexpr std::size_t kMaxAnswerText = 1'048'576;  // all deltas together
inline constexpr std::size_t kMaxSourcesLookedAt = 32;    // entries of one sources event

inline constexpr std::string_view kStreamBroken = "Поток оборвался. Проверьте баланс перед повтором запроса";
inline constexpr std::string_view kEventTooLarge = "Событие SSE превысило допустимый размер";
inline constexpr std::string_view kAnswerTooLarge = "Ответ превысил допустимый размер";
inline constexpr std::string_view kProcessingError = "Ошибка обработки";
inline constexpr std::string_view kAnswerFailed = "Ответ завершился с ошибкой";
inline constexpr std::string_view kNoBalance = "Сервер не прислал остаток баланса";
inline constexpr std::string_view kNoCharge = "Сервер не прислал стоимость запроса";
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Receives the cleaned text of each delta as soon as its event is complete (also an empty
// one); an error ends reading with that error. The daemon's hook feeds a bounded channel.
using DeltaHook = std::function<Result<void>(std::string_view cleaned_text)>;
// Receives the complete new source list of each sources event (also an empty one) before
// it replaces the answer's list; an error ends reading. The desktop's chat command uses it.
using SourcesHook = std::function<Result<void>(const std::vector<WebSource>& sources)>;

class AnswerStreamReader {
public:
    explicit AnswerStreamReader(DeltaHook on_delta = {}, SourcesHook on_sources = {});

    // Ok(nullopt) while the answer is still open, Ok(answer) at `done`, an error at any
    // failure. Once it has answered or failed, every later call gives that same outcome.
    Result<std::optional<Answer>> feed(std::string_view chunk);
    // The body ended: a last line without a line feed is read as a line, then a stream
    // that has not reached `done` fails with kStreamBroken.
    Result<Answer> finish();

private:
    Result<std::optional<Answer>> take_line(std::string_view line);
    Result<std::optional<Answer>> dispatch();
    Result<std::optional<Answer>> end(Result<std::optional<Answer>> outcome);
    Result<void> on_delta(const nlohmann::json& value);
    Result<void> on_sources(const nlohmann::json& value);
    void on_usage(const nlohmann::json& value);
    Result<Answer> on_done(const nlohmann::json& value);

    DeltaHook on_delta_;
    SourcesHook on_sources_;
    net::EventLineSplitter lines_;
    std::string event_name_;  // of the event being collected
    std::string data_;        // of the event being collected
    std::string text_;        // the answer so far
    std::optional<std::vector<WebSource>> sources_;
    std::optional<std::int64_t> tokens_in_, tokens_out_;
    std::optional<Result<Answer>> ended_;  // the outcome, once there is one
};

// Reads a whole body (tests, and callers that already hold it).
Result<Answer> read_answer_stream(std::string_view body, DeltaHook on_delta = {}, SourcesHook on_sources = {});

// The sources of one sources event: of the first 32 entries of `items`, those that read as
// a WebSource and pass filter_web_source, in their order.
std::vector<WebSource> read_sources_event(const nlohmann::json& items);

// Whether a source stays: an http(s) address of at most 2048 bytes without control
// characters, a title of at most 1024 bytes and a domain of at most 253.
bool filter_web_source(const WebSource& source);

}  // namespace orvane::api
