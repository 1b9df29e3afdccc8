/*
 * Turns the bytes of a chat reply's event stream into one Answer. feed and finish pass bytes to
 * the line splitter, which hands each line to take_line; that collects the event's name and data
 * until an empty line makes dispatch parse the data and run the handler for the name. Handlers
 * build up text, sources and token counts in the reader, and on_done moves them into the answer.
 * The first answer or error is kept by end and repeated by later calls. Helpers at the top read
 * JSON members without throwing on a wrong type.
 */
#include "api/event_stream.hpp"

#include "core/json_reader.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"

#include <limits>

namespace orvane::api {
namespace {

constexpr std::size_t kMaxUrl = 2048;
constexpr std::size_t kMaxTitle = 1024;
constexpr std::size_t kMaxDomain = 253;

// A JSON whole number within the signed 64-bit range; fractions, exponents, strings and
// larger numbers count as missing.
std::optional<std::int64_t> whole_number(const nlohmann::json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // is_number_integer is also true for unsigned values, so this branch has to come first:
    // 9223372036854775808, one above the signed maximum, would otherwise wrap to a negative
    // number.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    return std::nullopt;
}

// The string member `key` of an object, if the value is an object holding a string there.
const std::string* string_member(const nlohmann::json& value, const char* key) {
    if (!value.is_object())
        return nullptr;
    // The pointer leads into `value` itself, so it must not outlive that object.
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// Both steps have to pass: reading one value, then finish() over whatever follows it.
Result<nlohmann::json> parse_event_data(std::string_view data) {
    core::json::Reader reader(data);
    auto value = reader.value();
    if (!value)
        return value;
    if (auto rest = reader.finish(); !rest)
        return std::unexpected(rest.error());
    return value;
}

}  // namespace

// Either hook may be left empty; the handlers test it before calling.
AnswerStreamReader::AnswerStreamReader(DeltaHook on_delta, SourcesHook on_sources)
    : on_delta_(std::move(on_delta)),
      on_sources_(std::move(on_sources)),
      // A character cut at the line limit reads as bad UTF-8 before it reads as too long.
      lines_({.max_line = kMaxEventLine}, [](std::string_view cut_line) {
          return Error{std::string(core::is_valid_utf8(cut_line) ? kEventTooLarge : kNotUtf8)};
      }) {}

// Keeps a copy of a final outcome and passes the original on. An open outcome leaves ended_ empty,
// so reading goes on.
Result<std::optional<Answer>> AnswerStreamReader::end(Result<std::optional<Answer>> outcome) {
    if (!outcome)
        ended_.emplace(std::unexpected(outcome.error()));
    else if (*outcome)
        ended_.emplace(**outcome);
    return outcome;
}

Result<std::optional<Answer>> AnswerStreamReader::feed(std::string_view chunk) {
    // The outer test asks whether there is an outcome, the inner one whether it is an error. New
    // bytes are dropped in both cases.
    if (ended_) {
        if (!*ended_)
            return std::unexpected(ended_->error());
        return std::optional<Answer>(**ended_);
    }
    return end(lines_.read_until<Answer>(chunk, [this](std::string_view line) { return take_line(line); }));
}

// nullopt tells the splitter that no more bytes come, so it gives out an unfinished last line.
// Data still waiting for its empty line is not dispatched: a `done` event without one ends as
// kStreamBroken.
Result<Answer> AnswerStreamReader::finish() {
    if (!ended_)
        (void)end(lines_.read_until<Answer>(std::nullopt, [this](std::string_view line) { return take_line(line); }));
    if (!ended_)
        ended_.emplace(fail(std::string(kStreamBroken)));
    return *ended_;
}

Result<std::optional<Answer>> AnswerStreamReader::take_line(std::string_view line) {
    if (!core::is_valid_utf8(line))
        return fail(std::string(kNotUtf8));
    const net::EventField field = net::split_event_field(line);
    if (field.blank)
        return dispatch();
    if (field.name == "event") {
        // Assigned, not appended, so the last event line before the empty line decides the name.
        event_name_ = core::trim_white_space(field.rest);
    } else if (field.name == "data") {
        // What was collected plus the new value, its leading space counted.
        if (data_.size() + field.rest.size() > kMaxEventData)
            return fail(std::string(kEventTooLarge));
        // Joins only onto collected text, so an empty first data line leaves no trace: an empty
        // value followed by 7 gives 7, not a line feed and 7.
        if (!data_.empty())
            data_ += '\n';
        data_.append(field.value());
    }
    // Any other field (comments, id, retry, other cases or leading spaces) is ignored.
    return std::optional<Answer>{};
}

Result<std::optional<Answer>> AnswerStreamReader::dispatch() {
    // An empty line without data drops the name too, or it would carry over to the next event.
    if (data_.empty()) {
        event_name_.clear();
        return std::optional<Answer>{};
    }
    // Parsed before the name is looked at, so bad JSON ends the stream even under an unknown name.
    auto value = parse_event_data(data_);
    // Name and data are reset before any handler or error return, so the next event starts empty.
    // The clear after the move is needed because a moved-from string has no specified content.
    const std::string name = std::move(event_name_);
    event_name_.clear();
    data_.clear();
    if (!value)
        return std::unexpected(value.error());

    if (name == "delta") {
        if (auto r = on_delta(*value); !r)
            return std::unexpected(r.error());
    } else if (name == "sources") {
        if (auto r = on_sources(*value); !r)
            return std::unexpected(r.error());
    } else if (name == "usage") {
        on_usage(*value);
    } else if (name == "error") {
        // An empty message is kept as it is; only a missing one or one that is not a string falls
        // back to kProcessingError.
        const std::string* message = string_member(*value, "message");
        return fail(guard::strip_control_chars(message ? std::string_view(*message) : kProcessingError));
    } else if (name == "done") {
        auto answer = on_done(*value);
        if (!answer)
            return std::unexpected(answer.error());
        return std::optional<Answer>(std::move(*answer));
    }
    return std::optional<Answer>{};
}

Result<void> AnswerStreamReader::on_delta(const nlohmann::json& value) {
    const std::string* text = string_member(value, "text");
    const std::string cleaned = text ? guard::strip_control_chars(*text) : std::string();
    // Counts cleaned bytes, and comes before the hook, so the hook is never handed text beyond the
    // limit.
    if (text_.size() + cleaned.size() > kMaxAnswerText)
        return fail(std::string(kAnswerTooLarge));
    if (on_delta_)
        if (auto r = on_delta_(cleaned); !r)
            return r;
    // Appended after the hook has agreed; a refused delta does not enter the answer.
    text_ += cleaned;
    return {};
}

Result<void> AnswerStreamReader::on_sources(const nlohmann::json& value) {
    static const nlohmann::json kNoItems = nlohmann::json::array();
    // Points at an empty array until a real one is found, so an event of another shape still
    // replaces the list with an empty one.
    const nlohmann::json* items = &kNoItems;
    if (value.is_object()) {
        const auto found = value.find("items");
        if (found != value.end() && found->is_array())
            items = &*found;
    }
    std::vector<WebSource> sources = read_sources_event(*items);
    if (on_sources_)
        if (auto r = on_sources_(sources); !r)
            return r;
    // Set even for an empty list, which keeps "no sources event" apart from "no sources found".
    sources_ = std::move(sources);
    return {};
}

void AnswerStreamReader::on_usage(const nlohmann::json& value) {
    // Both counts are overwritten each time: a usage event with only tokens_in clears an earlier
    // tokens_out.
    tokens_in_ = whole_number(value, "tokens_in");
    tokens_out_ = whole_number(value, "tokens_out");
}

Result<Answer> AnswerStreamReader::on_done(const nlohmann::json& value) {
    // string_member gives null for anything but an object, so past this check `value` is an
    // object. Status, balance and charge are tested in that order, and the first failure names the
    // error.
    const std::string* status = string_member(value, "status");
    if (status == nullptr || *status != "completed")
        return fail(std::string(kAnswerFailed));
    const auto balance = whole_number(value, "balance_kopecks");
    if (!balance)
        return fail(std::string(kNoBalance));
    const auto charged = whole_number(value, "charged_kopecks");
    if (!charged)
        return fail(std::string(kNoCharge));
    const auto truncated = value.find("truncated");
    Answer answer;
    answer.text = std::move(text_);
    answer.sources = std::move(sources_);
    // Charge comes before balance here, the reverse of the order they were read in. Both have the
    // same type, so a swap would compile unnoticed.
    answer.usage = Usage{tokens_in_, tokens_out_, *charged, *balance};
    answer.truncated = truncated != value.end() && truncated->is_boolean() && truncated->get<bool>();
    return answer;
}

Result<Answer> read_answer_stream(std::string_view body, DeltaHook on_delta, SourcesHook on_sources) {
    AnswerStreamReader reader(std::move(on_delta), std::move(on_sources));
    auto fed = reader.feed(body);
    if (!fed)
        return std::unexpected(fed.error());
    // The body may reach `done` inside feed; finish is needed only for a stream still open.
    if (*fed)
        return std::move(**fed);
    return reader.finish();
}

std::vector<WebSource> read_sources_event(const nlohmann::json& items) {
    std::vector<WebSource> kept;
    if (!items.is_array())
        return kept;
    // The limit counts entries looked at, not kept: bad entries among the first 32 are not made up
    // for by later ones.
    const std::size_t looked_at = std::min(items.size(), kMaxSourcesLookedAt);
    for (std::size_t i = 0; i < looked_at; ++i) {
        auto source = read_web_source_value(items[i]);
        if (source && filter_web_source(*source))
            kept.push_back(std::move(*source));
    }
    return kept;
}

bool filter_web_source(const WebSource& source) {
    const std::string_view url = source.url;
    return url.size() <= kMaxUrl && (url.starts_with("https://") || url.starts_with("http://")) &&
           !guard::has_control_char(url) && source.title.size() <= kMaxTitle && source.domain.size() <= kMaxDomain;
}

}  // namespace orvane::api
