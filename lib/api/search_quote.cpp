/*
 * Builds the JSON body, posts it with the key and role as headers, and reads the reply as a
 * SearchQuote; a failure at any step is returned as that step's error.
 */
#include "api/search_quote.hpp"

namespace orvane::api {

Result<SearchQuote> fetch_search_quote(const ApiAgent& agent, std::string_view key, Role role,
                                       const std::optional<std::string>& model, bool web_search) {
    auto body = json_request_body({{"model", model.value_or("")}, {"web_search", web_search}});
    if (!body)
        return std::unexpected(std::move(body.error()));
    // The header holds a view into `authorization`, so the call must finish inside this scope.
    auto reply = [&] {
        const auto authorization = bearer(key);  // wiped once the exchange is over
        return call_api_for_body(
            agent, {.method = "POST",
                    .path = "/chat/quote",
                    .headers = {{"Authorization", authorization.view()}, {"X-Orvane-Role", role_name(role)}},
                    .body = *body,
                    .default_accept = false});
    }();
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    return core::json::read<SearchQuote>(*reply);
}

}  // namespace orvane::api
