/*
 * Signs a device in and out and shows the account's balance and models. Login asks the server for
 * a device code, shows the address and code on the error stream, polls until a key is handed out
 * and then stores it; the other commands load that key first and pass a view of it to each
 * request. Each step returns early with its error, so a later step can rely on the earlier ones
 * having succeeded. Notices go to the error stream, which leaves standard output to the balance
 * and the model list.
 */
#include "api/account.hpp"
#include "api/api_key.hpp"
#include "api/device_login.hpp"
#include "cli/output.hpp"
#include "cli/printers.hpp"
#include "cli/subcommands.hpp"
#include "guard/terminal_text.hpp"
#include "platform/process.hpp"
#include "platform/program_lookup.hpp"
#include "platform/terminal.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvane::cli {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::seconds;

// These bounds hold whatever the server asks for: its interval is clamped to 5 to 60 seconds, and
// its code lifetime is cut to 600.
constexpr Seconds kMinPollInterval = 5s;
constexpr Seconds kMaxPollInterval = 60s;
constexpr Seconds kSlowDownStep = 5s;
constexpr Seconds kMaxCodeLifetime = 600s;

// Hands `address` to the desktop's default handler (xdg-open). The address is the product's
// own sign-in page (start_device_login checked its form), so it cannot pose as an option.
bool open_in_browser(const std::string& address) {
    // Without xdg-open the result is false, which makes run_login ask the user to open the address
    // by hand.
    auto opener = platform::find_program("xdg-open");
    if (!opener)
        return false;
    // xdg-open hands the address over and ends; a browser it starts itself outlives it.
    platform::Command command{.program = *opener,
                              .args = {address},
                              .env = platform::Environment::inherit(),
                              .out = platform::Output::discard,
                              .err = platform::Output::discard,
                              .timeout = 30s};
    auto result = platform::run_process(command);
    return result && !result->timed_out && result->exit.success();
}

// Polls until the server hands out the key, paced as it asks, within the code's lifetime.
Result<core::SecretBuffer> wait_for_token(const api::ApiAgent& agent, const api::Device& device) {
    // The cap of 3600 is applied while the value is still unsigned, so a huge number cannot turn
    // negative in the signed Seconds. An interval of 0 becomes 5 s, and 100 becomes 60 s.
    auto interval =
        std::clamp(Seconds(std::min<std::uint64_t>(device.interval, 3600)), kMinPollInterval, kMaxPollInterval);
    const auto lifetime = std::min(Seconds(std::min<std::uint64_t>(device.expires_in, 3600)), kMaxCodeLifetime);
    const auto deadline = std::chrono::steady_clock::now() + lifetime;
    for (;;) {
        // The coming sleep is counted in, so no wait starts that would end at or past the
        // deadline. With a lifetime of 12 s and an interval of 5 s, polls run at about 5 s and 10
        // s, then the login fails; a lifetime of 5 s or less fails without a poll.
        if (std::chrono::steady_clock::now() + interval >= deadline)
            return fail("Код истёк. Выполните orvane login снова");
        std::this_thread::sleep_for(interval);
        auto poll = api::poll_device_token(agent, device.device_code.view());
        if (!poll)
            return std::unexpected(poll.error());
        switch (poll->state) {
        case api::TokenPoll::State::pending: break;
        // The longer wait stays for all later polls: 5 s, then 10 s, then 15 s. It is not clamped
        // again, so it may pass 60 s; the deadline still ends the loop.
        case api::TokenPoll::State::slow_down: interval += kSlowDownStep; break;
        case api::TokenPoll::State::token: return std::move(poll->token);
        }
    }
}

}  // namespace

Result<void> run_login(const Args&, const command::Login& login) {
    if (api::api_key_variable())
        return fail("ORVANE_API_KEY уже задан. Для входа устройства уберите его из окружения");
    const api::ApiAgent agent = api::build_api_agent();
    auto device = api::start_device_login(agent, "cli");
    if (!device)
        return std::unexpected(device.error());
    (void)write_err(
        guard::strip_control_chars("Откройте " + device->verification_uri + " и подтвердите код " + device->user_code) +
        "\n");
    // The order matters: the browser is tried only when allowed and when the error stream is a
    // terminal, and the hint appears only after a try that failed.
    if (!login.no_browser && platform::is_terminal(platform::StandardStream::error) &&
        !open_in_browser(device->verification_uri_complete))
        (void)write_err("Откройте показанный адрес вручную\n");

    auto token = wait_for_token(agent, *device);
    if (!token)
        return std::unexpected(token.error());
    if (auto stored = api::store_api_key(token->view()); !stored) {
        // A key the device cannot keep must not stay valid on the server.
        if (auto revoked = api::revoke_key(agent, token->view()); !revoked)
            return revoked;
        // Login fails even when the revocation worked; if that fails too, its error is returned in
        // place of this one.
        return stored;
    }
    (void)write_err("Устройство подключено\n");
    return {};
}

Result<void> run_logout(const Args&) {
    // A process cannot remove a variable from the shell that started it, so the user has to do it.
    if (api::api_key_variable())
        return fail("Удалите ORVANE_API_KEY из окружения перед выходом из локального аккаунта");
    auto key = api::load_api_key();
    if (!key)
        return std::unexpected(key.error());
    const api::ApiAgent agent = api::build_api_agent();
    // Revoking needs the key, so it comes before the deletion. If the request fails, the stored
    // key is still there and logout can be run again.
    if (auto revoked = api::revoke_key(agent, key->view()); !revoked)
        return revoked;
    if (auto deleted = api::delete_api_key(); !deleted)
        return deleted;
    (void)write_err("Ключ отозван. Вы вышли из аккаунта\n");
    return {};
}

Result<void> run_account(const Args& args) {
    auto key = api::load_api_key();
    if (!key)
        return std::unexpected(key.error());
    const api::ApiAgent agent = api::build_api_agent();
    auto account = api::fetch_account(agent, key->view());
    if (!account)
        return std::unexpected(account.error());
    if (args.output_format == OutputFormat::json)
        return print_json(account_json(*account));
    return write_out("Баланс: " + std::to_string(account->balance_kopecks) + " коп.\n");
}

// Prints JSON whatever output format was chosen.
Result<void> run_models(const Args&) {
    auto key = api::load_api_key();
    if (!key)
        return std::unexpected(key.error());
    const api::ApiAgent agent = api::build_api_agent();
    auto models = api::fetch_models(agent, key->view());
    if (!models)
        return std::unexpected(models.error());
    return print_json(pretty_value_json(*models));
}

}  // namespace orvane::cli
