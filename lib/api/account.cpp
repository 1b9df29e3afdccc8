#include "api/account.hpp"

namespace orvane::api {

namespace {

// GET with the bearer key; the header's text is wiped when the call is over.
Result<HttpResponse> get_authorised(const ApiAgent& agent, std::string_view path, std::string_view key) {
    const auto authorization = bearer(key);
    auto response = call_api(agent, {.path = path, .headers = {{"Authorization", authorization.view()}}});
    if (!response) return response;
    if (!response->head.success()) return std::unexpected(api_error_from_response(std::move(*response)));
    return response;
}

}  // namespace

Result<Account> fetch_account(const ApiAgent& agent, std::string_view key) {
    auto response = get_authorised(agent, "/account", key);
    if (!response) return std::unexpected(std::move(response.error()));
    if (!response->body) return std::unexpected(std::move(response->body.error()));
    return core::json::read<Account>(*response->body);
}

Result<nlohmann::json> fetch_models(const ApiAgent& agent, std::string_view key) {
    auto response = get_authorised(agent, "/models", key);
    if (!response) return std::unexpected(std::move(response.error()));
    return read_json_body(std::move(*response));
}

}  // namespace orvane::api
