#include "api/account.hpp"

namespace orvane::api {

namespace {

// GET with the bearer key; the header's text is wiped when the call is over.
Result<net::HttpResponse> get_authorised(const ApiAgent& agent, std::string_view path, std::string_view key) {
    const auto authorization = bearer(key);
    auto response = call_api(agent, {.path = path, .headers = {{"Authorization", authorization.view()}}});
    if (!response)
        return response;
    if (!response->head.success())
        return std::unexpected(api_error_from_response(std::move(*response)));
    return response;
}

// The /models reply as the desktop reads it.
struct ModelCatalog {
    std::vector<ModelChoice> items;
};

constexpr auto json_shape(core::json::Of<ModelCatalog>) {
    using core::json::field;
    return core::json::record<ModelCatalog>("struct ModelCatalog",
                                            field("items", &ModelCatalog::items, core::json::defaulted))
        .skip_repeated_unknown();
}

}  // namespace

Result<Account> fetch_account(const ApiAgent& agent, std::string_view key) {
    auto response = get_authorised(agent, "/account", key);
    if (!response)
        return std::unexpected(std::move(response.error()));
    if (!response->body)
        return std::unexpected(std::move(response->body.error()));
    return core::json::read<Account>(*response->body);
}

Result<nlohmann::json> fetch_models(const ApiAgent& agent, std::string_view key) {
    auto response = get_authorised(agent, "/models", key);
    if (!response)
        return std::unexpected(std::move(response.error()));
    return read_json_body(std::move(*response));
}

Result<std::vector<ModelChoice>> read_model_catalog(std::string_view text) {
    auto catalog = core::json::read<ModelCatalog>(text);
    if (!catalog)
        return std::unexpected(std::move(catalog.error()));
    return std::move(catalog->items);
}

Result<std::vector<ModelChoice>> fetch_model_catalog(const ApiAgent& agent, std::string_view key) {
    auto response = get_authorised(agent, "/models", key);
    if (!response)
        return std::unexpected(std::move(response.error()));
    if (!response->body)
        return std::unexpected(std::move(response->body.error()));
    return read_model_catalog(*response->body);
}

}  // namespace orvane::api
