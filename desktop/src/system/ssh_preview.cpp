#include "desktop/src/system/ssh_preview.hpp"

#include "core/ascii.hpp"
#include "desktop/src/projects/open_folder.hpp"
#include "desktop/src/system/ssh_client.hpp"
#include "desktop/src/system/ssh_output.hpp"
#include "workspace/project.hpp"

#include <algorithm>

namespace orvane::desktop::system {
namespace {

constexpr std::size_t kMaxRemotePath = 512;
constexpr std::size_t kMaxSegment = 128;

constexpr std::string_view kConfigEndings[] = {".conf", ".toml", ".yaml",    ".yml", ".json",
                                               ".ini",  ".txt",  ".service", ".md"};

bool has_config_ending(std::string_view name) {
    return std::ranges::any_of(kConfigEndings, [&](std::string_view end) {
        return name.size() >= end.size() && core::equals_ascii_nocase(name.substr(name.size() - end.size()), end);
    });
}

}  // namespace

Result<void> check_remote_path(std::string_view path) {
    if (!path.starts_with('/'))
        return fail(std::string(kRemoteNotAbsolute));
    if (path.size() > kMaxRemotePath)
        return fail(std::string(kRemoteRefused));
    std::string_view rest = path.substr(1), segment;
    for (;;) {
        const auto slash = rest.find('/');
        segment = rest.substr(0, slash);
        if (!plain_name(segment, kMaxSegment, "._-"))
            return fail(std::string(kRemoteRefused));
        if (slash == rest.npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (!has_config_ending(segment))
        return fail(std::string(kRemoteRefused));
    return {};
}

std::string remote_read_line(std::string_view path, std::size_t limit) {
    const std::string p(path);
    return "if test -L " + p + "; then exit 4; fi; if ! test -e " + p + "; then exit 3; fi; test -f " + p +
           " || exit 4; head -c " + std::to_string(limit + 1) + " -- " + p;
}

Result<std::optional<std::string>> read_remote_file(shell::ChildRegistry& children, std::string_view host,
                                                    std::string_view remote, RemoteReadLimits limits) {
    if (auto checked = check_remote_path(remote); !checked)
        return std::unexpected(checked.error());
    auto args = ssh_arguments(host);
    if (!args)
        return std::unexpected(args.error());
    args->push_back(remote_read_line(remote, limits.bytes));
    auto command = ssh_command(std::move(*args), limits.time);
    if (!command)
        return std::unexpected(command.error());
    command->err = platform::Output::discard;  // the client's complaints are not shown
    command->out_limit = limits.bytes;         // past it, read and dropped: the client still ends
    auto ran = children.run(*command);
    if (!ran)
        return std::unexpected(ran.error());
    if (ran->timed_out)
        return fail(std::string(kReadTimedOut));

    return remote_file_text(ran->exit.code, std::move(ran->out.bytes), ran->out.cut);
}

Result<SshPreview> ssh_preview_file(shell::Local& local, shell::ChildRegistry& children, std::string_view host,
                                    std::string_view remote, std::string_view project, std::string_view file,
                                    RemoteReadLimits limits) {
    auto root = projects::expect_open_project(local, project);
    if (!root)
        return std::unexpected(root.error());
    auto opened = workspace::open_project(*root);
    if (!opened)
        return std::unexpected(opened.error());
    auto proposed = workspace::read_draft_aware_file(*opened, file);
    if (!proposed)
        return std::unexpected(proposed.error());
    auto current = read_remote_file(children, host, remote, limits);
    if (!current)
        return std::unexpected(current.error());
    return SshPreview{std::move(*current), std::move(proposed->text)};
}

}  // namespace orvane::desktop::system
