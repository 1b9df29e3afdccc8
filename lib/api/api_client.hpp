// The cloud API's HTTP side, shared by every API operation: the configured client (the API
// agent), endpoint addresses, JSON request bodies, bounded JSON replies and the error text of
// a reply outside 2xx.
#pragma once
#include "core/product.hpp"
#include "core/result.hpp"
#include "core/secret.hpp"
#include "net/http_client.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::api {

// The configured HTTP client every API operation takes first. Shared by reference between
// threads (the daemon keeps one for all its chat workers).
using ApiAgent = net::HttpClient;

inline constexpr std::size_t kMaxJsonBody = 262'144;    // success and error reply bodies
inline constexpr std::size_t kMaxChatBody = 1'048'576;  // request body, measured compactly
inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";

// Whole call 330 s, connection 10 s, response body 315 s; ten redirects, https only.
net::HttpOptions api_agent_options();

ApiAgent build_api_agent();
// Tests shorten the limits or point the agent at a local server; production passes nothing.
ApiAgent build_api_agent(net::HttpOptions options);

// The base address followed directly by `path` ("/chat").
std::string endpoint_url(std::string_view path);

// "Bearer " followed by the key, in memory that is wiped when it goes.
core::SecretBuffer bearer(std::string_view key);

// A generic JSON value as a request body: keys in byte order, indented two spaces per
// level. With `max_compact`, a body whose compact form is longer fails with `too_large`
// before the indented text is built.
Result<std::string> json_request_body(const nlohmann::json& value,
                                      std::optional<std::size_t> max_compact = std::nullopt,
                                      std::string_view too_large = {});

// One API exchange whose reply is read whole (at most kMaxJsonBody bytes). A `body` goes
// with its length; a non-empty one is JSON and gets the JSON content type after `headers`.
struct ApiCall {
    std::string_view method = "GET";
    std::string_view path;
    std::vector<net::RequestHeader> headers;
    std::optional<std::string_view> body;
    bool default_accept = true;  // false: no Accept unless `headers` has one
};
Result<net::HttpResponse> call_api(const ApiAgent& agent, const ApiCall& call);
// call_api for a reply that must succeed: its body, or the client's error when the body could
// not be read; a reply outside 2xx answers api_error_from_response.
Result<std::string> call_api_for_body(const ApiAgent& agent, const ApiCall& call);

// The reply body as one JSON value of any type; only white space may follow it. The
// content type is not looked at. Fails with the client's error for a body that could not be
// read (longer than kMaxJsonBody included) or the JSON reader's error.
Result<nlohmann::json> read_json_body(net::HttpResponse&& response);

// The server's `error.message` with control characters removed, else "Запрос не выполнен
// (HTTP <status>)".
Error api_error_from_response(net::HttpResponse&& response);

}  // namespace orvane::api
