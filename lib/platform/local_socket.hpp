// The per-user local socket that the daemon listens on and its clients open, with the user
// identity both sides derive its name from.
//
// The socket lives in a folder only its user can enter: $XDG_RUNTIME_DIR when that is a
// real folder owned by the user with mode 0700, else /tmp/orvane-<uid>/, created 0700 and
// refused when someone else owns it or may write to it. The socket file itself is 0600. Both
// ends also ask the kernel who is on the other side (SO_PEERCRED): the server serves only
// its own user, and a client talks only to a server of its own user, so a name taken first
// by another account can neither read the user's chats nor feed back answers.
#pragma once
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::platform {

inline constexpr std::string_view kRuntimeDirUnsafe = "Каталог локального процесса доступен другим пользователям";
inline constexpr std::string_view kPeerOtherUser = "Локальный процесс запущен другим пользователем";
inline constexpr std::string_view kPeerSilent = "Локальный процесс не отвечает";
inline constexpr std::string_view kEndOfData = "unexpected end of file";

// The user's security identifier as text: "S-1-22-1-" followed by the uid.
std::string current_user_sid();

// The folder for the user's sockets. With `create`, the fallback folder is made when it is
// missing; without, a missing fallback folder answers nullopt (nothing can listen there).
Result<std::optional<std::filesystem::path>> user_socket_folder(bool create);

// One blocking two-way byte stream over a local socket.
class LocalStream {
public:
    explicit LocalStream(UniqueFd fd) : fd_(std::move(fd)) {}

    // Writes every byte; an interrupted write is retried, one that takes nothing fails.
    Result<void> write_all(std::string_view bytes);
    // Fills `into` completely; an early end is kEndOfData, a passed read limit kPeerSilent.
    Result<void> read_exact(std::span<char> into);
    // Each later read waits at most this long for its next bytes (none: no limit).
    Result<void> set_read_limit(std::optional<std::chrono::milliseconds> limit);

    int native_handle() const noexcept { return fd_.get(); }

private:
    UniqueFd fd_;
};

// Opens the socket at `path`. Nullopt when nothing listens there: no socket file, or a stale
// one that refuses the connection. A listener of another user is kPeerOtherUser; any other
// failure is the system's error. While the listener's queue is full the call waits.
Result<std::optional<LocalStream>> connect_local_socket(const std::filesystem::path& path);

// Whether the peer of a connected local socket runs as this process's user.
Result<void> check_peer_is_current_user(int fd);

// A listening socket at `path` (mode 0600) with the given queue length. A leftover socket
// file of a daemon that is gone is replaced; anything else at the path is an error.
// Call it while holding the lock of `lock_user_socket`, so a live listener is never removed.
Result<UniqueFd> listen_local_socket(const std::filesystem::path& path, int backlog);

// The listener's side of a fresh connection, none of which waits: the daemon's one thread
// takes a client and looks at what it has already written before the socket joins its loop.

// The next client waiting on a non-blocking listening socket, its descriptor closed on exec.
// Nullopt when none is there (a client gone between readiness and accept included).
Result<std::optional<UniqueFd>> accept_waiting_client(int listening_fd);

// Copies what has already arrived on `fd`, up to `into.size()` bytes, without taking it;
// answers how many bytes that was (0 also when the socket failed).
std::size_t peek_arrived(int fd, std::span<char> into);

// Takes exactly `into.size()` bytes that have already arrived; false when fewer were there
// (those are taken all the same: peek first).
bool take_arrived(int fd, std::span<char> into);

// Writes what the socket's buffer takes at once, with no SIGPIPE for a peer that went away;
// answers whether all of `bytes` went.
bool send_without_waiting(int fd, std::string_view bytes);

// Takes the exclusive lock file at `path` (created 0600) for as long as the descriptor
// lives; "Address already in use" when another process holds it.
Result<UniqueFd> lock_user_socket(const std::filesystem::path& path);

}  // namespace orvane::platform
