#include "api/event_stream.hpp"

#include "core/json_reader.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace orvane::api {
namespace {

constexpr std::size_t kMaxUrl = 2048;
constexpr std::size_t kMaxTitle = 1024;
constexpr std::size_t kMaxDomain = 253;

// A JSON whole number within the signed 64-bit range; fractions, exponents, strings and
// larger numbers count as missing.
std::optional<std::int64_t> whole_number(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

// The string member `key` of an object, if the value is an object holding a string there.
const std::string* string_member(const nlohmann::json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                      : nullptr;
}

// Control characters are U+0000..U+001F and U+007F..U+009F (the text is valid UTF-8).
bool has_control_char(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

Result<nlohmann::json> parse_event_data(std::string_view data) {
    core::json::Reader reader(data);
    auto value = reader.value();
    if (!value) return value;
    if (auto rest = reader.finish(); !rest) return std::unexpected(rest.error());
    return value;
}

}  // namespace

AnswerStreamReader::AnswerStreamReader(DeltaHook on_delta, SourcesHook on_sources)
    : on_delta_(std::move(on_delta)), on_sources_(std::move(on_sources)) {}

Result<std::optional<Answer>> AnswerStreamReader::end(Result<std::optional<Answer>> outcome) {
    if (!outcome)
        ended_.emplace(std::unexpected(outcome.error()));
    else if (*outcome)
        ended_.emplace(**outcome);
    return outcome;
}

Result<std::optional<Answer>> AnswerStreamReader::feed(std::string_view chunk) {
    if (ended_) {
        if (!*ended_) return std::unexpected(ended_->error());
        return std::optional<Answer>(**ended_);
    }
    while (!chunk.empty()) {
        const std::size_t feed_at = chunk.find('\n');
        const std::size_t room = kMaxEventLine - line_.size();  // line_ never exceeds the limit
        if (feed_at == std::string_view::npos || feed_at >= room) {
            if (chunk.size() <= room && feed_at == std::string_view::npos) {
                line_.append(chunk);
                return std::optional<Answer>{};
            }
            // The line holds more than the limit. The reading layer takes one byte past it
            // and checks that as text first, so a character cut there reads as bad UTF-8.
            line_.append(chunk.substr(0, room + 1));
            if (!core::is_valid_utf8(line_)) return end(fail(std::string(kNotUtf8)));
            return end(fail(std::string(kEventTooLarge)));
        }
        Result<std::optional<Answer>> outcome = std::optional<Answer>{};
        if (line_.empty()) {
            outcome = take_line(chunk.substr(0, feed_at + 1));  // no copy for whole lines
        } else {
            line_.append(chunk.substr(0, feed_at + 1));
            outcome = take_line(line_);
            line_.clear();
        }
        if (!outcome || *outcome) return end(std::move(outcome));
        chunk.remove_prefix(feed_at + 1);
    }
    return std::optional<Answer>{};
}

Result<Answer> AnswerStreamReader::finish() {
    if (!ended_ && !line_.empty()) {
        const std::string last = std::move(line_);
        line_.clear();
        (void)end(take_line(last));
    }
    if (!ended_) ended_.emplace(fail(std::string(kStreamBroken)));
    return *ended_;
}

Result<std::optional<Answer>> AnswerStreamReader::take_line(std::string_view line) {
    if (!core::is_valid_utf8(line)) return fail(std::string(kNotUtf8));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return dispatch();
    if (line.starts_with("event:")) {
        event_name_ = core::trim_white_space(line.substr(6));
    } else if (line.starts_with("data:")) {
        std::string_view value = line.substr(5);
        if (data_.size() + value.size() > kMaxEventData) return fail(std::string(kEventTooLarge));
        if (!data_.empty()) data_ += '\n';
        if (value.starts_with(' ')) value.remove_prefix(1);
        data_.append(value);
    }
    // Anything else (comments, id, retry, other cases or leading spaces) is ignored.
    return std::optional<Answer>{};
}

Result<std::optional<Answer>> AnswerStreamReader::dispatch() {
    if (data_.empty()) {
        event_name_.clear();
        return std::optional<Answer>{};
    }
    auto value = parse_event_data(data_);
    const std::string name = std::move(event_name_);
    event_name_.clear();
    data_.clear();
    if (!value) return std::unexpected(value.error());

    if (name == "delta") {
        if (auto r = on_delta(*value); !r) return std::unexpected(r.error());
    } else if (name == "sources") {
        if (auto r = on_sources(*value); !r) return std::unexpected(r.error());
    } else if (name == "usage") {
        on_usage(*value);
    } else if (name == "error") {
        const std::string* message = string_member(*value, "message");
        return fail(guard::strip_control_chars(message ? std::string_view(*message) : kProcessingError));
    } else if (name == "done") {
        auto answer = on_done(*value);
        if (!answer) return std::unexpected(answer.error());
        return std::optional<Answer>(std::move(*answer));
    }
    return std::optional<Answer>{};
}

Result<void> AnswerStreamReader::on_delta(const nlohmann::json& value) {
    const std::string* text = string_member(value, "text");
    const std::string cleaned = text ? guard::strip_control_chars(*text) : std::string();
    if (text_.size() + cleaned.size() > kMaxAnswerText) return fail(std::string(kAnswerTooLarge));
    if (on_delta_)
        if (auto r = on_delta_(cleaned); !r) return r;
    text_ += cleaned;
    return {};
}

Result<void> AnswerStreamReader::on_sources(const nlohmann::json& value) {
    static const nlohmann::json kNoItems = nlohmann::json::array();
    const nlohmann::json* items = &kNoItems;
    if (value.is_object()) {
        const auto found = value.find("items");
        if (found != value.end() && found->is_array()) items = &*found;
    }
    std::vector<WebSource> sources = read_sources_event(*items);
    if (on_sources_)
        if (auto r = on_sources_(sources); !r) return r;
    sources_ = std::move(sources);
    return {};
}

void AnswerStreamReader::on_usage(const nlohmann::json& value) {
    tokens_in_ = whole_number(value, "tokens_in");
    tokens_out_ = whole_number(value, "tokens_out");
}

Result<Answer> AnswerStreamReader::on_done(const nlohmann::json& value) {
    const std::string* status = string_member(value, "status");
    if (status == nullptr || *status != "completed") return fail(std::string(kAnswerFailed));
    const auto balance = whole_number(value, "balance_kopecks");
    if (!balance) return fail(std::string(kNoBalance));
    const auto charged = whole_number(value, "charged_kopecks");
    if (!charged) return fail(std::string(kNoCharge));
    const auto truncated = value.find("truncated");
    Answer answer;
    answer.text = std::move(text_);
    answer.sources = std::move(sources_);
    answer.usage = Usage{tokens_in_, tokens_out_, *charged, *balance};
    answer.truncated = truncated != value.end() && truncated->is_boolean() && truncated->get<bool>();
    return answer;
}

Result<Answer> read_answer_stream(std::string_view body, DeltaHook on_delta,
                                  SourcesHook on_sources) {
    AnswerStreamReader reader(std::move(on_delta), std::move(on_sources));
    auto fed = reader.feed(body);
    if (!fed) return std::unexpected(fed.error());
    if (*fed) return std::move(**fed);
    return reader.finish();
}

std::vector<WebSource> read_sources_event(const nlohmann::json& items) {
    std::vector<WebSource> kept;
    if (!items.is_array()) return kept;
    const std::size_t looked_at = std::min(items.size(), kMaxSourcesLookedAt);
    for (std::size_t i = 0; i < looked_at; ++i) {
        auto source = read_web_source_value(items[i]);
        if (source && filter_web_source(*source)) kept.push_back(std::move(*source));
    }
    return kept;
}

bool filter_web_source(const WebSource& source) {
    const std::string_view url = source.url;
    return url.size() <= kMaxUrl && (url.starts_with("https://") || url.starts_with("http://")) &&
           !has_control_char(url) && source.title.size() <= kMaxTitle &&
           source.domain.size() <= kMaxDomain;
}

Result<void> print_delta(bool json_output, std::string_view text) {
    if (json_output) return {};
    if ((!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) ||
        std::fflush(stdout) != 0)
        return fail_os(std::strerror(errno), errno);
    return {};
}

}  // namespace orvane::api
