/*
 * Locates the current user's daemon socket, connects to it and exchanges length-prefixed frames.
 * Absence travels as an empty optional inside a successful `Result`, so callers test for an error
 * first and for a missing daemon second. A ping then writes its request and reads a single frame
 * through `receive_frame`, which the ask route uses too.
 */
#include "daemon/client.hpp"

#include <array>

namespace orvane::daemon {

std::string daemon_pipe_name() { return "orvane-daemon-" + platform::current_user_sid(); }

Result<std::optional<std::filesystem::path>> daemon_socket_path(bool create) {
    auto folder = platform::user_socket_folder(create);
    if (!folder)
        return std::unexpected(folder.error());
    if (!*folder)
        return std::nullopt;
    return **folder / daemon_pipe_name();
}

Result<std::optional<platform::LocalStream>> connect_daemon() {
    auto path = daemon_socket_path(false);
    if (!path)
        return std::unexpected(path.error());
    if (!*path)
        return std::nullopt;
    return platform::connect_local_socket(**path);
}

Result<Frame> receive_frame(platform::LocalStream& stream) {
    std::array<char, kLengthBytes> prefix{};
    if (auto r = stream.read_exact(prefix); !r)
        return std::unexpected(r.error());
    auto length = check_frame_length(prefix);
    if (!length)
        return std::unexpected(length.error());
    // The length is between 1 and 2 MiB by now, which bounds this allocation whatever the peer
    // announced.
    std::string payload(*length, '\0');
    if (auto r = stream.read_exact(payload); !r)
        return std::unexpected(r.error());
    return read_frame(payload);
}

Result<bool> ping_daemon(const ClientLimits& limits) {
    auto connection = connect_daemon();
    if (!connection)
        return std::unexpected(connection.error());
    if (!*connection)
        return false;
    // Refers into `connection`, which must therefore outlive the exchange.
    platform::LocalStream& stream = **connection;
    auto request = write_ping_request();
    if (!request)
        return std::unexpected(request.error());
    // Has to be set before the read below, or a silent daemon would not be held to `ping_reply`.
    if (auto r = stream.set_read_limit(limits.ping_reply); !r)
        return std::unexpected(r.error());
    if (auto r = stream.write_all(*request); !r)
        return std::unexpected(r.error());
    auto frame = receive_frame(stream);
    if (!frame)
        return std::unexpected(frame.error());
    return std::holds_alternative<Ready>(*frame);
}

}  // namespace orvane::daemon
