// A remote configuration file beside the open project's file: the project side through the
// workspace file layer, the remote side through the OpenSSH client with one fixed shell
// line. The remote path goes into that line unquoted, so the path rule is what keeps the
// line a read: it admits only letters, digits, ".", "_" and "-" between single slashes.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/src/shell/children.hpp"
#include "desktop/src/shell/local.hpp"
#include "desktop/src/system/ssh_output.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::system {

inline constexpr std::string_view kRemoteNotAbsolute = "Укажите абсолютный путь на сервере";
inline constexpr std::string_view kRemoteRefused =
    "Выберите обычный текстовый файл конфигурации с абсолютным путём без пробелов";
inline constexpr std::string_view kReadTimedOut = "Чтение по SSH не уложилось в 20 секунд";

struct SshPreview {
    std::optional<std::string> current;  // none: no such remote file
    std::string proposed;
};

struct RemoteReadLimits {
    std::size_t bytes = 131'072;  // the remote side reads one byte more, to show a longer file
    std::chrono::milliseconds time = std::chrono::seconds(20);
};

// Nothing when `path` may name a remote configuration file, else the sentence to show.
Result<void> check_remote_path(std::string_view path);

// The one remote command word: refuses links and anything but a regular file (exit 4),
// reports a missing path (exit 3), else sends the first bytes of the file.
std::string remote_read_line(std::string_view path, std::size_t limit = RemoteReadLimits{}.bytes);

// The remote file's text, or none when it does not exist.
Result<std::optional<std::string>> read_remote_file(shell::ChildRegistry& children, std::string_view host,
                                                    std::string_view remote, RemoteReadLimits limits = {});

// The whole command: the project, then its file, then the remote side.
Result<SshPreview> ssh_preview_file(shell::Local& local, shell::ChildRegistry& children, std::string_view host,
                                    std::string_view remote, std::string_view project, std::string_view file,
                                    RemoteReadLimits limits = {});

constexpr auto json_shape(core::json::Of<SshPreview>) {
    using core::json::field;
    return core::json::record<SshPreview>("struct SshPreview", field("current", &SshPreview::current),
                                          field("proposed", &SshPreview::proposed));
}

}  // namespace orvane::desktop::system
