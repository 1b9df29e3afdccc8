// The chat records that pass between the parts of the system: the conversation sent to the
// cloud API, the role it runs under, and the answer that comes back with its sources, token
// counts and cost.
//
// Each record has one JSON form: compact, keys in the order of the members below. Readers
// take JSON text holding exactly one value (white space around it allowed), accept keys in
// any order, skip keys they do not know, and refuse a key given twice, a missing required
// key and a value of the wrong kind with the JSON reader's own text ("missing field `text`
// at line 1 column 57"). Records nested in other records (an answer inside a daemon frame)
// are read and written through their shapes with core/json.hpp.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::api {

// One turn of a conversation. The system writes "user" or "assistant" as the role; readers
// accept any text there.
struct Message {
    std::string role;
    std::string content;
};

// The model role a request runs under; its JSON form and header value is the lower-case name.
enum class Role { architect, coder, fast };

// Counts and money of one answer, all signed (negative values are carried as they are).
struct Usage {
    std::optional<std::int64_t> tokens_in;  // none when the server reported no count
    std::optional<std::int64_t> tokens_out;
    std::int64_t charged_kopecks = 0;  // what the request cost
    std::int64_t balance_kopecks = 0;  // the balance after it
};

// One web page an answer cites.
struct WebSource {
    std::string title;
    std::string url;
    std::string domain;
};

// The complete result of one chat request.
struct Answer {
    std::string text;
    // None when the answer carried no source list at all; a present list may be empty, and
    // the two stay different through writing and reading.
    std::optional<std::vector<WebSource>> sources;
    Usage usage;
    bool truncated = false;  // the server marked the answer as cut short
};

Result<Answer> read_answer(std::string_view text);
Result<Usage> read_usage(std::string_view text);
// One item of an already parsed list (the sources event of the answer stream).
Result<WebSource> read_web_source_value(const nlohmann::json& value);
Result<std::vector<Message>> read_messages(std::string_view text);
// Exactly "architect", "coder" or "fast", compared byte for byte.
Result<Role> read_role(std::string_view text);

// Writers append the compact JSON form to `out`. An answer without a source list has no
// `sources` key; absent token counts are written as null.
void write_answer(std::string& out, const Answer& answer);
void write_web_source(std::string& out, std::span<const WebSource> sources);  // a whole list
void write_role(std::string& out, Role role);

// The role's name: "architect", "coder" or "fast".
std::string_view role_name(Role role);

// ---- Shapes, for reading and writing these records inside others ----

constexpr auto json_shape(core::json::Of<Message>) {
    using core::json::field;
    return core::json::record<Message>("struct Message", field("role", &Message::role),
                                       field("content", &Message::content));
}

constexpr auto json_shape(core::json::Of<Role>) { return core::json::names<Role>("architect", "coder", "fast"); }

constexpr auto json_shape(core::json::Of<Usage>) {
    using core::json::field;
    return core::json::record<Usage>(
        "struct Usage", field("tokens_in", &Usage::tokens_in), field("tokens_out", &Usage::tokens_out),
        field("charged_kopecks", &Usage::charged_kopecks), field("balance_kopecks", &Usage::balance_kopecks));
}

constexpr auto json_shape(core::json::Of<WebSource>) {
    using core::json::field;
    return core::json::record<WebSource>("struct WebSource", field("title", &WebSource::title),
                                         field("url", &WebSource::url), field("domain", &WebSource::domain));
}

constexpr auto json_shape(core::json::Of<Answer>) {
    using core::json::field;
    return core::json::record<Answer>("struct Answer", field("text", &Answer::text),
                                      field("sources", &Answer::sources, core::json::omit_if_none),
                                      field("usage", &Answer::usage), field("truncated", &Answer::truncated));
}

}  // namespace orvane::api
