// The wire form of the page bridge, kept free of GTK and WebKit so that it can be tested on
// its own. The page posts each call as one JSON text through a script-message handler with
// reply; the back end answers it with one envelope text that the page script turns into a
// resolved or rejected promise. Channel messages and events travel the other way as short
// scripts evaluated in the page.
#pragma once
#include "core/result.hpp"
#include "page_message_size.hpp"
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::host {

using Json = nlohmann::json;

// The answer to a message that is not one well-formed JSON object of the bridge's shape.
inline constexpr std::string_view kMalformedPageMessage = "The page sent a malformed bridge message";

// Argument values that stand for a channel the page created: {"__orvane_channel__": id}.
inline constexpr std::string_view kChannelKey = "__orvane_channel__";

struct PageMessage {
    enum class Kind { invoke, close_channel, dialog };
    Kind kind = Kind::invoke;
    std::string name;           // invoke: the command name, as sent; dialog: "open" or "save"
    Json args;                  // invoke: always a JSON object; dialog: the options object
    std::uint64_t channel = 0;  // close_channel: the page's channel id
};

// Reads one message of the page script. `token` is the secret that the bridge script of this
// view carries; a message without it did not come from the bridge script and is refused.
Result<PageMessage> parse_page_message(std::string_view text, std::string_view token);

// The reply envelopes.
std::string reply_value(const Json& value);
std::string reply_error(std::string_view text);

// The id of a channel argument, or an error naming the key.
Result<std::uint64_t> channel_id(const Json& args, std::string_view key);

// JSON text of a value for a page script: invalid UTF-8 is replaced, never thrown on.
std::string to_json_text(const Json& value);

// Scripts evaluated in the page. `deliver` answers true while the page still knows the channel.
std::string deliver_script(std::uint64_t channel, std::uint64_t first_seq,
                           const std::vector<std::string>& message_texts);
std::string emit_script(std::string_view event, const Json& payload);

// The page-side bridge, injected at document start into the main view's embedded pages.
std::string bridge_script(std::string_view token);

}  // namespace orvane::desktop::host
