#include "api/device_login.hpp"

#include "core/json_reader.hpp"

#include <set>

namespace orvane::api {

namespace {

constexpr std::string_view kBadVerification = "Сервер прислал недопустимый адрес подтверждения";
constexpr std::string_view kNotConnected = "Устройство не удалось подключить";
constexpr std::string_view kExpired = "Код истёк. Начните подключение заново";

bool valid_user_code(std::string_view code) {
    if (code.size() != 9)
        return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

Result<void> check_device(const Device& device) {
    const std::string page(product::kDevicePage);
    if (device.verification_uri != page || device.verification_uri_complete != page + "#code=" + device.user_code ||
        !valid_user_code(device.user_code))
        return fail(std::string(kBadVerification));
    return {};
}

// The success reply of a poll, {"access_token": ...}, read so that the token never rests
// outside a secret buffer: on any fault after it was read, it is wiped with the buffer.
Result<core::SecretBuffer> read_token(std::string_view text) {
    core::json::Reader in(text);
    core::SecretBuffer token;
    bool seen = false;
    std::set<std::string, std::less<>> others;
    if (auto opened = in.begin_object("struct Token"); !opened)
        return std::unexpected(opened.error());
    for (;;) {
        auto key = in.next_key();
        if (!key)
            return std::unexpected(key.error());
        if (!*key)
            break;
        if (**key == "access_token") {
            if (seen)
                return std::unexpected(in.duplicate_field("access_token"));
            seen = true;
            auto value = in.string();
            if (!value)
                return std::unexpected(value.error());
            token = core::SecretBuffer(std::move(*value));
        } else {
            if (!others.insert(**key).second)
                return std::unexpected(in.duplicate_field(**key));
            if (auto skipped = in.skip(); !skipped)
                return std::unexpected(skipped.error());
        }
    }
    if (!seen)
        return std::unexpected(in.missing_field("access_token"));
    if (auto end = in.finish(); !end)
        return std::unexpected(end.error());
    return token;
}

Result<TokenPoll> refused_poll(net::HttpResponse&& response) {
    auto body = read_json_body(std::move(response));
    if (!body)
        return std::unexpected(std::move(body.error()));
    if (body->is_object()) {
        auto error = body->find("error");
        if (error != body->end() && error->is_string()) {
            const auto& code = error->get_ref<const std::string&>();
            if (code == "authorization_pending")
                return TokenPoll{TokenPoll::State::pending, {}};
            if (code == "slow_down")
                return TokenPoll{TokenPoll::State::slow_down, {}};
            if (code == "expired_token")
                return fail(std::string(kExpired));
        }
    }
    return fail(std::string(kNotConnected));
}

}  // namespace

Result<Device> start_device_login(const ApiAgent& agent, std::string_view client_type) {
    auto body = json_request_body({{"client_type", client_type}, {"client_version", product::kClientVersion}});
    if (!body)
        return std::unexpected(std::move(body.error()));
    auto reply = call_api_for_body(agent, {.method = "POST", .path = "/auth/device", .body = *body});
    if (!reply)
        return std::unexpected(std::move(reply.error()));
    auto device = core::json::read<Device>(*reply);
    core::wipe(*reply);  // it holds the device code
    if (!device)
        return device;
    if (auto checked = check_device(*device); !checked)
        return std::unexpected(std::move(checked.error()));
    return device;
}

Result<TokenPoll> poll_device_token(const ApiAgent& agent, std::string_view device_code) {
    auto body = json_request_body({{"device_code", device_code}});
    if (!body)
        return std::unexpected(std::move(body.error()));
    auto response = call_api(agent, {.method = "POST", .path = "/auth/token", .body = *body});
    if (!response)
        return std::unexpected(std::move(response.error()));
    if (response->head.status == 429)
        return TokenPoll{TokenPoll::State::slow_down, {}};
    if (!response->head.success())
        return refused_poll(std::move(*response));
    if (!response->body)
        return std::unexpected(std::move(response->body.error()));
    auto token = read_token(*response->body);
    core::wipe(*response->body);
    if (!token)
        return std::unexpected(std::move(token.error()));
    return TokenPoll{TokenPoll::State::token, std::move(*token)};
}

Result<void> revoke_key(const ApiAgent& agent, std::string_view key) {
    const auto authorization = bearer(key);
    auto response = call_api(agent, {.method = "POST",
                                     .path = "/auth/revoke",
                                     .headers = {{"Authorization", authorization.view()}},
                                     .body = std::string_view()});
    if (!response)
        return std::unexpected(std::move(response.error()));
    if (response->head.success() || response->head.status == 401)
        return {};
    return std::unexpected(api_error_from_response(std::move(*response)));
}

}  // namespace orvane::api
