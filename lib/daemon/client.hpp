// The client side of the daemon's socket: the socket's name and place, opening a
// connection to the current user's daemon, reading its frames, and the status check.
// Nothing here starts a daemon: a missing one is an ordinary answer, not an error.
#pragma once
#include "daemon/frames.hpp"
#include "platform/local_socket.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::daemon {

// How long a client waits for the daemon's next frame. A ping is answered at once; during
// an ask the daemon may legitimately be silent while the cloud thinks, but never longer
// than its own API call may last (330 s), so a daemon silent past that is stuck.
struct ClientLimits {
    std::optional<std::chrono::milliseconds> ping_reply = std::chrono::seconds(10);
    std::optional<std::chrono::milliseconds> ask_frame = std::chrono::seconds(345);
};

// "orvane-daemon-" followed by the user's SID.
std::string daemon_pipe_name();

// The socket's path in the user's private socket folder. With `create`, the folder is made
// when missing (the server); without, a missing folder answers nullopt (no daemon).
Result<std::optional<std::filesystem::path>> daemon_socket_path(bool create);

// A connection to the user's daemon, or nullopt when none listens.
Result<std::optional<platform::LocalStream>> connect_daemon();

// Reads one message and parses it as a frame; allocates only after the length check.
Result<Frame> receive_frame(platform::LocalStream& stream);

// True only when a daemon answered the ping with `ready`; false when none listens or it
// answered another frame.
Result<bool> ping_daemon(const ClientLimits& limits = {});

}  // namespace orvane::daemon
