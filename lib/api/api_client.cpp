#include "api/api_client.hpp"

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "guard/terminal_text.hpp"

namespace orvane::api {

net::HttpOptions api_agent_options() {
    using std::chrono::seconds;
    // Redirects are not followed: a 3xx reply is an unexpected status like any other.
    return net::HttpOptions{.limits = {.total = seconds(330), .connect = seconds(10), .body = seconds(315)},
                            .max_redirects = 0};
}

ApiAgent build_api_agent() { return build_api_agent(api_agent_options()); }

ApiAgent build_api_agent(net::HttpOptions options) { return ApiAgent(std::move(options)); }

std::string endpoint_url(std::string_view path) {
    std::string url(product::kApiBase);
    url += path;
    return url;
}

core::SecretBuffer bearer(std::string_view key) {
    core::SecretBuffer value;
    value.reserve(7 + key.size());
    value.append("Bearer ");
    value.append(key);
    return value;
}

Result<std::string> json_request_body(const nlohmann::json& value, std::optional<std::size_t> max_compact,
                                      std::string_view too_large) {
    if (max_compact && core::json::compact(value).size() > *max_compact)
        return fail(std::string(too_large));
    return core::json::indented(value);
}

Result<net::HttpResponse> call_api(const ApiAgent& agent, const ApiCall& call) {
    const std::string url = endpoint_url(call.path);
    net::HttpRequest request{.method = call.method,
                             .url = url,
                             .headers = call.headers,
                             .body = call.body,
                             .max_body_bytes = kMaxJsonBody,
                             .default_accept = call.default_accept};
    if (call.body && !call.body->empty())
        request.headers.push_back({"Content-Type", kJsonContentType});
    return agent.fetch(request);
}

Result<std::string> call_api_for_body(const ApiAgent& agent, const ApiCall& call) {
    auto response = call_api(agent, call);
    if (!response)
        return std::unexpected(std::move(response.error()));
    if (!response->head.success())
        return std::unexpected(api_error_from_response(std::move(*response)));
    return std::move(response->body);
}

Result<nlohmann::json> read_json_body(net::HttpResponse&& response) {
    if (!response.body)
        return std::unexpected(std::move(response.body.error()));
    core::json::Reader reader(*response.body);
    auto value = reader.value();
    if (!value)
        return value;
    if (auto end = reader.finish(); !end)
        return std::unexpected(end.error());
    return value;
}

Error api_error_from_response(net::HttpResponse&& response) {
    const long status = response.head.status;
    if (auto body = read_json_body(std::move(response))) {
        if (body->is_object()) {
            auto error = body->find("error");
            if (error != body->end() && error->is_object()) {
                auto message = error->find("message");
                if (message != error->end() && message->is_string())
                    return Error{guard::strip_control_chars(message->get_ref<const std::string&>())};
            }
        }
    }
    return Error{"Запрос не выполнен (HTTP " + std::to_string(status) + ")"};
}

}  // namespace orvane::api
