// Device sign-in (the OAuth 2.0 device authorization grant with JSON bodies) and key
// revocation. Each operation is one HTTP exchange; pacing the polls, opening the browser and
// storing the key belong to the caller.
#pragma once
#include "api/api_client.hpp"
#include "core/json.hpp"
#include "core/secret.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::api {

// The reply of the device-login start. The device code is what a token poll presents, so
// it is kept like a key: its memory is wiped when the Device is released.
struct Device {
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    std::uint64_t interval = 0;    // seconds between polls, as the server asks
    std::uint64_t expires_in = 0;  // seconds until the device code expires
    core::SecretBuffer device_code;
};

constexpr auto json_shape(core::json::Of<Device>) {
    using core::json::field;
    return core::json::record<Device>(
        "struct Device", field("user_code", &Device::user_code), field("verification_uri", &Device::verification_uri),
        field("verification_uri_complete", &Device::verification_uri_complete), field("interval", &Device::interval),
        field("expires_in", &Device::expires_in), field("device_code", &Device::device_code));
}

// The outcome of one poll: keep waiting, wait longer, or the device's API key.
struct TokenPoll {
    enum class State { pending, slow_down, token };
    State state = State::pending;
    core::SecretBuffer token;  // the access token, with State::token
};

// `client_type`: "cli" or "desktop". The reply body is wiped once read.
Result<Device> start_device_login(const ApiAgent& agent, std::string_view client_type);
Result<TokenPoll> poll_device_token(const ApiAgent& agent, std::string_view device_code);
// Success also when the server no longer knows the key (401).
Result<void> revoke_key(const ApiAgent& agent, std::string_view key);

}  // namespace orvane::api
