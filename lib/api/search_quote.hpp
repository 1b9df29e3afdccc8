// The web-search price quote: what a chat with the given role, model and web-search switch
// would cost, and whether web search can be offered with them.
#pragma once
#include "api/api_client.hpp"
#include "api/records.hpp"
#include "core/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::api {

struct SearchQuote {
    std::int64_t price_kopecks = 0;   // a request with these settings
    bool search_available = false;    // web search can be offered with this role and model
    std::int64_t search_kopecks = 0;  // web search on top
    bool web_search = false;          // web search is granted for these settings

    bool operator==(const SearchQuote&) const = default;
};

// All four members are required; others are skipped.
constexpr auto json_shape(core::json::Of<SearchQuote>) {
    using core::json::field;
    return core::json::record<SearchQuote>("struct SearchQuote", field("price_kopecks", &SearchQuote::price_kopecks),
                                           field("search_available", &SearchQuote::search_available),
                                           field("search_kopecks", &SearchQuote::search_kopecks),
                                           field("web_search", &SearchQuote::web_search));
}

// POST /chat/quote with the headers Authorization, X-Orvane-Role and Content-Type only (no
// Accept, no idempotency key, no client version) and the body {model, web_search}, `model`
// an empty text when none is chosen.
Result<SearchQuote> fetch_search_quote(const ApiAgent& agent, std::string_view key, Role role,
                                       const std::optional<std::string>& model, bool web_search);

}  // namespace orvane::api
