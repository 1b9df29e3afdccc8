// The system's OpenSSH client as the only way to a remote machine: a fixed, locked-down
// argument list behind a checked host, the client process without the API key in its
// environment, and the read-only check that the connections panel runs. The user's own
// OpenSSH setup does the rest (aliases, keys, known hosts): nothing here reads or stores it.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/src/shell/children.hpp"
#include "platform/process.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::desktop::system {

inline constexpr std::string_view kBadHost =
    "Укажите имя хоста или SSH-псевдоним из букв, цифр, точек, дефисов и подчёркиваний";
inline constexpr std::string_view kBadService = "Укажите имя службы systemd, например nginx.service";
inline constexpr std::string_view kNoOpenSsh = "Штатный клиент OpenSSH не найден";
inline constexpr std::string_view kCheckTimedOut = "Проверка по SSH не уложилась в 20 секунд";

// `status`: uptime and disk use; `service`: whether one systemd unit is active.
struct SshStatusCheck {};
// The `service` variant: its one key, nothing else.
struct SshServiceCheck {
    std::string name;
};
using SshCheck = std::variant<SshStatusCheck, SshServiceCheck>;

constexpr auto json_shape(core::json::Of<SshServiceCheck>) {
    using core::json::field;
    return core::json::record<SshServiceCheck>("struct variant SshCheck::Service",
                                               field("name", &SshServiceCheck::name))
        .refuse_unknown();
}

struct SshResult {
    std::optional<std::int32_t> status;  // none when a signal ended the client
    std::string output;
    bool truncated = false;
};

struct SshCheckLimits {
    std::size_t stream_bytes = 24'576;  // kept per stream; one byte more marks it truncated
    std::chrono::milliseconds time = std::chrono::seconds(20);
};

// 1..max ASCII bytes, a letter or digit first, then only letters, digits and `extra`: the
// shape of hosts, unit names and remote path segments, none of which a shell or the client
// can read as anything else.
bool plain_name(std::string_view name, std::size_t max, std::string_view extra);

// The client's options, "--" and the checked host (25 entries); the caller appends the
// remote command words.
Result<std::vector<std::string>> ssh_arguments(std::string_view host);

// The client with `args`, not started: the environment without ORVANE_API_KEY, standard input
// on /dev/null, both streams captured, a session of its own, ended when `limit` passes.
Result<platform::Command> ssh_command(std::vector<std::string> args, platform::TimeLimit limit);

// True when the client is installed at its fixed place; looked up on every call.
bool ssh_available();

// Runs one check on `host` and answers the client's exit code and cleaned output. A failed
// login or remote command is an answer; only the rules, a missing client, a start failure
// and the time limit are errors.
Result<SshResult> inspect_ssh(shell::ChildRegistry& children, std::string_view host, const SshCheck& check,
                              SshCheckLimits limits = {});

constexpr auto json_shape(core::json::Of<SshStatusCheck>) {
    return core::json::record<SshStatusCheck>("struct variant SshCheck::Status");
}

constexpr auto json_shape(core::json::Of<SshCheck>) {
    return core::json::internally_tagged<SshCheck>("internally tagged enum SshCheck", "kind", "status", "service");
}

constexpr auto json_shape(core::json::Of<SshResult>) {
    using core::json::field;
    return core::json::record<SshResult>("struct SshResult", field("status", &SshResult::status),
                                         field("output", &SshResult::output),
                                         field("truncated", &SshResult::truncated));
}

}  // namespace orvane::desktop::system
