// Local sockets on Linux: AF_UNIX stream sockets in a private folder.
//
// Quirks worth knowing: bind() creates the socket file with the process's umask, so the
// mode is set right after; a socket file outlives its listener, so a leftover file answers
// ECONNREFUSED and is replaced by the next listener (under the lock file, never while one
// listens); connect() to a listener whose queue is full blocks until there is room; send()
// uses MSG_NOSIGNAL so a peer that went away is EPIPE, not a fatal signal.
#include "platform/local_socket.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// The folder is the user's and nobody else may enter or write it.
bool is_private_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

Result<sockaddr_un> socket_address(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path || text.find('\0') != std::string::npos)
        return fail_errno(ENAMETOOLONG);
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

Result<UniqueFd> new_socket() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return fail_errno(errno);
    return fd;
}

}  // namespace

std::string current_user_sid() { return "S-1-22-1-" + std::to_string(::getuid()); }

Result<std::optional<fs::path>> user_socket_folder(bool create) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && is_private_folder(st) && (st.st_mode & 0700) == 0700)
            return fs::path(runtime);
    }
    fs::path folder = "/tmp/orvane-" + std::to_string(::getuid());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return fail_errno(errno);
        if (!create)
            return std::nullopt;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return fail_errno(errno);
        if (::lstat(folder.c_str(), &st) != 0)
            return fail_errno(errno);
        // The umask may have taken bits away; the folder is ours, so put them back.
        if (is_private_folder(st) && (st.st_mode & 0700) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
            return fail_errno(errno);
    }
    if (!is_private_folder(st))
        return fail(std::string(kRuntimeDirUnsafe));
    return folder;
}

Result<void> LocalStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_errno(errno);
        }
        if (n == 0)
            return fail_errno(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> LocalStream::read_exact(std::span<char> into) {
    while (!into.empty()) {
        ssize_t n = ::recv(fd_.get(), into.data(), into.size(), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return fail_os(std::string(kPeerSilent), errno);
            return fail_errno(errno);
        }
        if (n == 0)
            return fail(std::string(kEndOfData));
        into = into.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> LocalStream::set_read_limit(std::optional<std::chrono::milliseconds> limit) {
    timeval tv{};
    if (limit) {
        auto ms = std::max<std::chrono::milliseconds::rep>(limit->count(), 1);
        tv.tv_sec = static_cast<time_t>(ms / 1000);
        tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
        return fail_errno(errno);
    return {};
}

Result<std::optional<LocalStream>> connect_local_socket(const fs::path& path) {
    auto address = socket_address(path);
    if (!address)
        return std::unexpected(address.error());
    auto fd = new_socket();
    if (!fd)
        return std::unexpected(fd.error());
    int rc;
    do {
        rc = ::connect(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return std::nullopt;
        return fail_errno(errno);
    }
    if (auto peer = check_peer_is_current_user(fd->get()); !peer)
        return std::unexpected(peer.error());
    return LocalStream(std::move(*fd));
}

Result<void> check_peer_is_current_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return fail_errno(errno);
    if (peer.uid != ::getuid())
        return fail(std::string(kPeerOtherUser));
    return {};
}

Result<UniqueFd> listen_local_socket(const fs::path& path, int backlog) {
    // Bound and listening under a side name first, then renamed into place: a client never
    // finds the name bound but not yet listening (which would read as "no daemon").
    fs::path side = path;
    side += ".new";
    auto address = socket_address(side);
    if (!address)
        return std::unexpected(address.error());
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            return fail_errno(EEXIST);
    } else if (errno != ENOENT) {
        return fail_errno(errno);
    }
    if (::unlink(side.c_str()) != 0 && errno != ENOENT)
        return fail_errno(errno);
    auto fd = new_socket();
    if (!fd)
        return std::unexpected(fd.error());
    if (::bind(fd->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return fail_errno(errno);
    if (::chmod(side.c_str(), 0600) != 0 || ::listen(fd->get(), backlog) != 0 ||
        ::rename(side.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(side.c_str());
        return fail_errno(code);
    }
    return std::move(*fd);
}

Result<std::optional<UniqueFd>> accept_waiting_client(int listening_fd) {
    UniqueFd accepted(::accept4(listening_fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (accepted)
        return std::optional<UniqueFd>(std::move(accepted));
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return std::nullopt;
    return fail(std::error_code(errno, std::system_category()).message());
}

std::size_t peek_arrived(int fd, std::span<char> into) {
    const ssize_t got = ::recv(fd, into.data(), into.size(), MSG_PEEK | MSG_DONTWAIT);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

bool take_arrived(int fd, std::span<char> into) {
    return ::recv(fd, into.data(), into.size(), MSG_DONTWAIT) == static_cast<ssize_t>(into.size());
}

bool send_without_waiting(int fd, std::string_view bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(bytes.size());
}

Result<UniqueFd> lock_user_socket(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return fail_errno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail_errno(errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return fail(std::string(kRuntimeDirUnsafe));
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return fail_errno(EADDRINUSE);
        return fail_errno(errno);
    }
    return fd;
}

}  // namespace orvane::platform
