/*
 * Turns the texts that cross the page bridge into typed values and back. An incoming text passes
 * the size and nesting limits, then the token check, and only then is its kind read. Replies and
 * scripts go the other way, with their values encoded by to_json_text. The functions share no
 * state, so the order of calls does not matter.
 */
#include "bridge_protocol.hpp"

#include "core/json.hpp"
#include "core/json_writer.hpp"

namespace orvane::desktop::host {
namespace {

// Parsed with the strict reader, its nesting bounded.
Result<Json> parse_bounded(std::string_view text) {
    // Checked before parsing, so an oversized text costs no parsing work; one of exactly the limit
    // is still taken.
    if (text.size() > kMaxPageMessageBytes)
        return fail(std::string(kPageMessageTooLarge));
    auto value = core::json::parse(text, {.max_depth = kMaxPageMessageDepth, .positions = false});
    if (value)
        return value;
    // Depth is recognised by the reader's exact wording; if that text changes, deep nesting falls
    // through to the malformed answer.
    if (value.error().text == "recursion limit exceeded")
        return fail("The page sent a bridge message nested too deeply");
    return fail(std::string(kMalformedPageMessage));
}

// An absent member and one that is not a string look the same to the caller. The pointer aims into
// `object`, so it must not outlive it.
const std::string* string_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::uint64_t> id_member(const Json& object, const char* key) {
    auto it = object.find(key);
    // The parser stores non-negative integers as unsigned, so 7 passes while -1, 1.5 and "1" give
    // nothing.
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    return it->get<std::uint64_t>();
}

}  // namespace

Result<PageMessage> parse_page_message(std::string_view text, std::string_view token) {
    auto value = parse_bounded(text);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_object())
        return fail(std::string(kMalformedPageMessage));
    const std::string* sent_token = string_member(*value, "token");
    // An empty expected token refuses every message, even one that sends an empty token itself.
    if (!sent_token || token.empty() || *sent_token != token)
        return fail("This page may not call commands");
    const std::string* kind = string_member(*value, "kind");
    PageMessage message;
    if (kind && *kind == "invoke") {
        const std::string* name = string_member(*value, "name");
        auto args = value->find("args");
        if (!name || name->empty())
            return fail(std::string(kMalformedPageMessage));
        if (args == value->end() || !args->is_object())
            return fail("Command " + *name + " takes one object of arguments");
        message.name = *name;
        message.args = std::move(*args);
        return message;
    }
    if (kind && *kind == "dialog") {
        const std::string* mode = string_member(*value, "mode");
        auto options = value->find("options");
        if (!mode || (*mode != "open" && *mode != "save"))
            return fail(std::string(kMalformedPageMessage));
        // Options may be absent or null; both become an empty object below, so an accepted dialog
        // message always carries an object.
        if (options != value->end() && !options->is_object() && !options->is_null())
            return fail("A dialog takes one object of options");
        message.kind = PageMessage::Kind::dialog;
        message.name = *mode;
        message.args = options != value->end() && options->is_object() ? std::move(*options) : Json::object();
        return message;
    }
    if (kind && *kind == "close") {
        auto id = id_member(*value, "channel");
        if (!id)
            return fail(std::string(kMalformedPageMessage));
        message.kind = PageMessage::Kind::close_channel;
        message.channel = *id;
        return message;
    }
    return fail(std::string(kMalformedPageMessage));
}

std::string to_json_text(const Json& value) { return core::json::compact(value); }

std::string reply_value(const Json& value) { return to_json_text(Json{{"ok", true}, {"value", value}}); }

std::string reply_error(std::string_view text) {
    return to_json_text(Json{{"ok", false}, {"error", std::string(text)}});
}

Result<std::uint64_t> channel_id(const Json& args, std::string_view key) {
    auto it = args.find(key);
    if (it == args.end())
        return fail("missing required key " + std::string(key));
    // Exactly one member is wanted: {"__orvane_channel__":3} gives 3, while the same object with a
    // further key is refused.
    if (it->is_object() && it->size() == 1)
        if (auto id = id_member(*it, kChannelKey.data()))
            return *id;
    return fail("invalid type for key " + std::string(key) + ": expected a channel");
}

std::string deliver_script(std::uint64_t channel, std::uint64_t first_seq,
                           const std::vector<std::string>& message_texts) {
    std::size_t size = 64;
    for (const auto& text : message_texts)
        size += text.size() + 1;
    std::string script;
    script.reserve(size);
    script += "window.__ORVANE_BRIDGE__.deliver(";
    script += std::to_string(channel);
    script += ',';
    script += std::to_string(first_seq);
    script += ",[";
    for (std::size_t i = 0; i < message_texts.size(); ++i) {
        if (i)
            script += ',';
        // Inserted as it stands, so each text must already be valid JSON: 1, "a" and {} give
        // [1,"a",{}].
        script += message_texts[i];
    }
    script += "])";
    return script;
}

std::string emit_script(std::string_view event, const Json& payload) {
    // Encoding the event name as JSON quotes and escapes it, so a quote in the name cannot end the
    // literal early.
    return "window.__ORVANE_BRIDGE__.emit(" + to_json_text(Json(std::string(event))) + "," + to_json_text(payload) +
           ")";
}

}  // namespace orvane::desktop::host
