/*
 * Answers the page's chat calls by turning their JSON arguments into one request and its outcome
 * into JSON text. An `ask` first picks a road from the arguments: the ask routing, a web search or
 * a chat with a chosen model. Text fragments go through a throttle to the page while the request
 * runs, and what the throttle still holds is flushed before the answer is returned. A quote takes
 * the shorter way: key, one request, answer. Any failure on the way ends the command with that
 * error.
 */
#include "desktop/src/chat/chat_commands.hpp"

#include "api/api_key.hpp"
#include "api/chat.hpp"
#include "api/search_quote.hpp"
#include "daemon/ask.hpp"
#include "desktop/src/chat/stream_throttle.hpp"
#include "desktop/src/commands/command_context.hpp"

namespace orvane::desktop::chat {
namespace {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

struct AskArgs {
    std::vector<api::Message> messages;
    api::Role role = api::Role::coder;
    std::optional<std::string> model;
    std::optional<std::string> search_query;
    host::ChannelPtr sources;
    host::ChannelPtr stream;
};

// The order of the fields is the order of the checks: with several bad arguments, the page hears
// of the first one listed here.
constexpr auto json_shape(core::json::Of<AskArgs>) {
    using core::json::field;
    return commands::args_record<AskArgs>("struct AskArgs", field("messages", &AskArgs::messages),
                                          field("role", &AskArgs::role), field("model", &AskArgs::model),
                                          field("searchQuery", &AskArgs::search_query),
                                          field("sources", &AskArgs::sources), field("stream", &AskArgs::stream));
}

struct SearchQuoteArgs {
    api::Role role = api::Role::coder;
    std::optional<std::string> model;
    // This initial value is no default for the page: a call without `webSearch` is refused.
    bool web_search = false;
};

constexpr auto json_shape(core::json::Of<SearchQuoteArgs>) {
    using core::json::field;
    return commands::args_record<SearchQuoteArgs>("struct SearchQuoteArgs", field("role", &SearchQuoteArgs::role),
                                                  field("model", &SearchQuoteArgs::model),
                                                  field("webSearch", &SearchQuoteArgs::web_search));
}

// Each source list goes to the page whole, at once, past the throttle.
api::SourcesHook send_sources(const host::ChannelPtr& channel) {
    // The hook keeps its own copy of the channel pointer. A failed send is returned to the API
    // client as the hook's result.
    return [channel](const std::vector<api::WebSource>& sources) -> Result<void> {
        std::string list;
        api::write_web_source(list, sources);
        return channel->send_json_text(std::move(list));
    };
}

// Web search when a query is given (even a blank one), a chosen model when one is (even an
// empty code): both go straight to the cloud with the key. Otherwise the ask routing picks
// the daemon or the direct path.
Result<api::Answer> take_road(const AskArgs& request, StreamThrottle& throttle) {
    auto agent = api::build_api_agent();
    // This road comes before the key is loaded, so a daemon with its own key can answer when none
    // is stored here.
    if (!request.search_query && !request.model)
        return daemon::request_answer(agent, request.messages, request.role, std::nullopt, throttle.hook());
    auto key = api::load_api_key();
    if (!key)
        return error_of(key);
    // The query is tested first, so a call with both a query and a model is a web search that
    // carries the model along.
    if (request.search_query)
        return api::request_web_search_chat(agent, key->view(), request.messages, *request.search_query, request.model,
                                            request.role, throttle.hook(), send_sources(request.sources));
    return api::request_chat(agent, key->view(), request.messages, request.model, request.role, throttle.hook());
}

Result<JsonText> ask(CommandContext& context, host::Invocation&, AskArgs request) {
    StreamThrottle throttle(request.stream, context.now);
    auto answer = take_road(request, throttle);
    if (!answer)
        return error_of(answer);  // pending text is dropped
    // The throttle may still hold the last fragments when the request ends; a short answer can be
    // held whole. Without this flush the page would miss that text, and a page that has closed its
    // channel turns the finished answer into an error.
    if (auto flushed = throttle.flush(); !flushed)
        return error_of(flushed);
    JsonText text;
    api::write_answer(text.text, *answer);
    return text;
}

Result<JsonText> search_quote(CommandContext&, host::Invocation&, SearchQuoteArgs args) {
    auto agent = api::build_api_agent();
    auto key = api::load_api_key();
    if (!key)
        return error_of(key);
    // The role, model and search flag are passed on as given; an absent model is left to the
    // request to express.
    auto quote = api::fetch_search_quote(agent, key->view(), args.role, args.model, args.web_search);
    if (!quote)
        return error_of(quote);
    return commands::json_text(*quote);
}

}  // namespace

// Both commands block on the network, so they are registered for the pool.
commands::CommandRows chat_commands() {
    using commands::CommandKind;
    return {
        commands::row("ask", CommandKind::pool, ask),
        commands::row("search_quote", CommandKind::pool, search_quote),
    };
}

}  // namespace orvane::desktop::chat
