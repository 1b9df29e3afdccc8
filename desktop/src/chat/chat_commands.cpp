#include "desktop/src/chat/chat_commands.hpp"

#include "api/api_key.hpp"
#include "api/chat.hpp"
#include "api/search_quote.hpp"
#include "daemon/ask.hpp"
#include "desktop/src/chat/stream_throttle.hpp"
#include "desktop/src/commands/args.hpp"
#include "desktop/src/commands/command_context.hpp"

namespace orvane::desktop::chat {
namespace {

using commands::Args;
using commands::CommandContext;
using commands::JsonText;

struct AskRequest {
    std::vector<api::Message> messages;
    api::Role role = api::Role::coder;
    std::optional<std::string> model;
    std::optional<std::string> search_query;
    host::ChannelPtr sources;
    host::ChannelPtr stream;
};

// The arguments in the order of the table's row, so the first faulty one is reported.
Result<AskRequest> read_ask(const host::Invocation& call) {
    const Args args(call);
    AskRequest request;
    auto messages = args.get<std::vector<api::Message>>("messages");
    if (!messages) return std::unexpected(std::move(messages.error()));
    auto role = args.get<api::Role>("role");
    if (!role) return std::unexpected(std::move(role.error()));
    auto model = args.get<std::optional<std::string>>("model");
    if (!model) return std::unexpected(std::move(model.error()));
    auto query = args.get<std::optional<std::string>>("searchQuery");
    if (!query) return std::unexpected(std::move(query.error()));
    auto sources = call.channel("sources");
    if (!sources) return std::unexpected(std::move(sources.error()));
    auto stream = call.channel("stream");
    if (!stream) return std::unexpected(std::move(stream.error()));
    return AskRequest{std::move(*messages), *role,           std::move(*model), std::move(*query),
                      std::move(*sources),  std::move(*stream)};
}

// Each source list goes to the page whole, at once, past the throttle.
api::SourcesHook send_sources(const host::ChannelPtr& channel) {
    return [channel](const std::vector<api::WebSource>& sources) -> Result<void> {
        std::string list;
        api::write_web_source(list, sources);
        return channel->send_json_text(std::move(list));
    };
}

// Web search when a query is given (even a blank one), a chosen model when one is (even an
// empty code): both go straight to the cloud with the key. Otherwise the ask routing picks
// the daemon or the direct path.
Result<api::Answer> take_road(const AskRequest& request, StreamThrottle& throttle) {
    auto agent = api::build_api_agent();
    if (!request.search_query && !request.model)
        return daemon::request_answer(agent, request.messages, request.role, std::nullopt, throttle.hook());
    auto key = api::load_api_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (request.search_query)
        return api::request_web_search_chat(agent, key->view(), request.messages, *request.search_query,
                                            request.model, request.role, throttle.hook(),
                                            send_sources(request.sources));
    return api::request_chat(agent, key->view(), request.messages, request.model, request.role, throttle.hook());
}

Result<JsonText> ask(CommandContext& context, host::Invocation& call) {
    auto request = read_ask(call);
    if (!request) return std::unexpected(std::move(request.error()));
    StreamThrottle throttle(request->stream, context.now);
    auto answer = take_road(*request, throttle);
    if (!answer) return std::unexpected(std::move(answer.error()));  // pending text is dropped
    if (auto flushed = throttle.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
    JsonText text;
    api::write_answer(text.text, *answer);
    return text;
}

Result<JsonText> search_quote(CommandContext&, host::Invocation& call) {
    const Args args(call);
    auto role = args.get<api::Role>("role");
    if (!role) return std::unexpected(std::move(role.error()));
    auto model = args.get<std::optional<std::string>>("model");
    if (!model) return std::unexpected(std::move(model.error()));
    auto web_search = args.get<bool>("webSearch");
    if (!web_search) return std::unexpected(std::move(web_search.error()));
    auto agent = api::build_api_agent();
    auto key = api::load_api_key();
    if (!key) return std::unexpected(std::move(key.error()));
    auto quote = api::fetch_search_quote(agent, key->view(), *role, *model, *web_search);
    if (!quote) return std::unexpected(std::move(quote.error()));
    return commands::json_text(*quote);
}

}  // namespace

commands::CommandRows chat_commands() {
    using commands::CommandKind;
    return {
        {"ask", CommandKind::pool, {"messages", "role", "model", "searchQuery", "sources", "stream"}, ask},
        {"search_quote", CommandKind::pool, {"role", "model", "webSearch"}, search_quote},
    };
}

}  // namespace orvane::desktop::chat
