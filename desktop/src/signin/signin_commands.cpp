#include "desktop/src/signin/signin_commands.hpp"

#include "api/account.hpp"
#include "api/api_key.hpp"
#include "api/device_login.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/signin/login_timing.hpp"

#include <variant>

namespace orvane::desktop::signin {
namespace {

using commands::CommandContext;
using commands::error_of;
using commands::JsonText;

// What `connect` answers: the code the user compares with the browser page, and the pace.
struct LoginStart {
    std::string code;
    std::uint64_t interval = 0;  // seconds
};

constexpr auto json_shape(core::json::Of<LoginStart>) {
    using core::json::field;
    return core::json::record<LoginStart>("struct LoginStart", field("code", &LoginStart::code),
                                          field("interval", &LoginStart::interval));
}

// What `poll_login` answers, tagged by `state`.
struct LoginWaiting {
    std::uint64_t interval = 0;  // seconds until the page asks again
};
struct LoginReady {
    api::Account account;
};
using LoginPoll = std::variant<LoginWaiting, LoginReady>;

constexpr auto json_shape(core::json::Of<LoginWaiting>) {
    return core::json::record<LoginWaiting>("struct LoginWaiting",
                                            core::json::field("interval", &LoginWaiting::interval));
}
constexpr auto json_shape(core::json::Of<LoginReady>) {
    return core::json::record<LoginReady>("struct LoginReady", core::json::field("account", &LoginReady::account));
}
constexpr auto json_shape(core::json::Of<LoginPoll>) {
    return core::json::internally_tagged<LoginPoll>("enum LoginPoll", "state", "waiting", "ready");
}

std::uint64_t seconds(const PendingLogin& login) { return static_cast<std::uint64_t>(login.interval.count()); }

JsonText waiting(const PendingLogin& login) { return commands::json_text(LoginPoll(LoginWaiting{seconds(login)})); }

Result<JsonText> connect(CommandContext& context, host::Invocation&) {
    if (api::api_key_variable())
        return fail(std::string(kConnectWithVariable));
    auto agent = api::build_api_agent();
    auto device = api::start_device_login(agent, "desktop");
    if (!device)
        return error_of(device);
    auto code = device->user_code;
    auto login = start_pending_login(std::move(*device), context.now());
    // Only the sign-in page of the product's site gets here: start_device_login checked it.
    if (auto opened = context.opener.open_uri(login.device.verification_uri_complete); !opened)
        return error_of(opened);
    const LoginStart start{std::move(code), seconds(login)};
    auto slot = context.local.login.lock();
    if (!slot)
        return error_of(slot);
    **slot = std::move(login);  // a login pending before is dropped, its device code wiped
    return commands::json_text(start);
}

// The device's new key: the slot is already empty. A key the store refuses is revoked, so
// it cannot live on at the server unused.
Result<JsonText> complete_login(const api::ApiAgent& agent, const core::SecretBuffer& token) {
    if (auto stored = api::store_api_key(token.view()); !stored) {
        if (auto revoked = api::revoke_key(agent, token.view()); !revoked)
            return error_of(revoked);
        return error_of(stored);
    }
    auto account = api::fetch_account(agent, token.view());
    if (!account)
        return error_of(account);
    return commands::json_text(LoginPoll(LoginReady{std::move(*account)}));
}

// Holds the login slot for the whole job, so polls run one after the other.
Result<JsonText> poll_login(CommandContext& context, host::Invocation&) {
    auto slot = context.local.login.lock();
    if (!slot)
        return error_of(slot);
    auto& pending = **slot;
    if (!pending)
        return fail(std::string(kNoLogin));
    switch (poll_time(*pending, context.now())) {
    case PollTime::expired: pending.reset(); return fail(std::string(kCodeExpired));
    case PollTime::early: return waiting(*pending);
    case PollTime::due: break;
    }
    auto agent = api::build_api_agent();
    auto poll = api::poll_device_token(agent, pending->device.device_code.view());
    if (!poll)
        return error_of(poll);  // the next call asks again at once
    switch (poll->state) {
    case api::TokenPoll::State::pending: wait_again(*pending, context.now()); return waiting(*pending);
    case api::TokenPoll::State::slow_down: slow_down(*pending, context.now()); return waiting(*pending);
    case api::TokenPoll::State::token: break;
    }
    pending.reset();
    return complete_login(agent, poll->token);
}

Result<JsonText> logout(CommandContext&, host::Invocation&) {
    if (api::api_key_variable())
        return fail(std::string(kLogoutWithVariable));
    auto agent = api::build_api_agent();
    auto key = api::load_api_key();
    if (!key)
        return error_of(key);
    auto revoked = api::revoke_key(agent, key->view());
    key = core::SecretBuffer();  // wiped whatever the server said
    if (!revoked)
        return error_of(revoked);
    if (auto deleted = api::delete_api_key(); !deleted)
        return error_of(deleted);
    return commands::json_null();
}

// Loads the key, calls `read` with it and wipes it, whatever the outcome.
template <class Read>
Result<JsonText> with_key(Read read) {
    auto agent = api::build_api_agent();
    auto key = api::load_api_key();
    if (!key)
        return error_of(key);
    auto value = read(agent, key->view());
    if (!value)
        return error_of(value);
    return commands::json_text(*value);
}

Result<JsonText> account(CommandContext&, host::Invocation&) { return with_key(api::fetch_account); }

Result<JsonText> model_choices(CommandContext&, host::Invocation&) { return with_key(api::fetch_model_catalog); }

}  // namespace

commands::CommandRows signin_commands() {
    using commands::CommandKind;
    return {
        {"account", CommandKind::pool, {}, account},       {"connect", CommandKind::pool, {}, connect},
        {"logout", CommandKind::pool, {}, logout},         {"model_choices", CommandKind::pool, {}, model_choices},
        {"poll_login", CommandKind::pool, {}, poll_login},
    };
}

}  // namespace orvane::desktop::signin
