#include "desktop/src/system/ssh_client.hpp"

#include "core/ascii.hpp"
#include "desktop/src/repo_tools/git_check_plan.hpp"
#include "desktop/src/system/ssh_output.hpp"

#include <algorithm>

namespace orvane::desktop::system {
namespace {

constexpr std::size_t kMaxHost = 120;
constexpr std::size_t kMaxService = 128;

}  // namespace

bool plain_name(std::string_view name, std::size_t max, std::string_view extra) {
    if (name.empty() || name.size() > max || !core::is_ascii_alnum(name.front()))
        return false;
    return std::ranges::all_of(name, [&](char c) { return core::is_ascii_alnum(c) || extra.find(c) != extra.npos; });
}

Result<std::vector<std::string>> ssh_arguments(std::string_view host) {
    if (!plain_name(host, kMaxHost, ".-_"))
        return fail(std::string(kBadHost));
    std::vector<std::string> args{"-T"};
    for (const char* option : {"BatchMode=yes", "StrictHostKeyChecking=yes", "ConnectTimeout=8", "ConnectionAttempts=1",
                               "ClearAllForwardings=yes", "ForwardAgent=no", "PermitLocalCommand=no",
                               "ControlMaster=no", "ControlPath=none", "RemoteCommand=none", "SendEnv=-*"}) {
        args.emplace_back("-o");
        args.emplace_back(option);
    }
    args.emplace_back("--");
    args.emplace_back(host);
    return args;
}

Result<platform::Command> ssh_command(std::vector<std::string> args, platform::TimeLimit limit) {
    auto ssh = repo_tools::find_ssh_exe();
    if (!ssh)
        return fail(std::string(kNoOpenSsh));
    platform::Command command{.program = std::move(*ssh),
                              .args = std::move(args),
                              .env = platform::Environment::inherit(),
                              .timeout = limit,
                              .new_session = true};
    command.env.remove("ORVANE_API_KEY");
    return command;
}

bool ssh_available() { return repo_tools::find_ssh_exe().has_value(); }

Result<SshResult> inspect_ssh(shell::ChildRegistry& children, std::string_view host, const SshCheck& check,
                              SshCheckLimits limits) {
    auto args = ssh_arguments(host);
    if (!args)
        return std::unexpected(args.error());
    if (const auto* service = std::get_if<SshServiceCheck>(&check)) {
        if (!plain_name(service->name, kMaxService, ".@_-"))
            return fail(std::string(kBadService));
        args->insert(args->end(), {"systemctl", "is-active", "--", service->name});
    } else {
        args->emplace_back("uptime; df -h");
    }
    auto command = ssh_command(std::move(*args), limits.time);
    if (!command)
        return std::unexpected(command.error());
    // Past the limit the streams are read and dropped, so a client with more to say still
    // runs to its end and its exit code is answered with the output marked truncated.
    command->out_limit = command->err_limit = limits.stream_bytes;
    auto ran = children.run(*command);
    if (!ran)
        return std::unexpected(ran.error());
    if (ran->timed_out)
        return fail(std::string(kCheckTimedOut));

    SshResult result;
    if (ran->exit.code)
        result.status = std::int32_t(*ran->exit.code);
    result.output = ssh_check_output(ran->out.bytes, ran->err.bytes, limits.stream_bytes);
    result.truncated = ran->out.cut || ran->err.cut;
    return result;
}

}  // namespace orvane::desktop::system
