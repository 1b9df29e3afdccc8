// Linux notes: openat2 with RESOLVE_BENEATH refuses "..", absolute paths and links that
// would leave the starting folder (EXDEV) and RESOLVE_NO_MAGICLINKS refuses /proc-style
// links; it can answer EAGAIN when a rename raced with the lookup, which is retried. Kernels
// before 5.6 (or sandboxes that hide the call) answer ENOSYS; then paths are resolved one
// name at a time with O_NOFOLLOW opens, reading links ourselves: an absolute target or a
// ".." above the starting folder fails, and at most 40 links are followed, as the kernel
// does. Files are opened O_NONBLOCK so that a FIFO or device that slipped in after a check
// never blocks the open or the read.
#include "platform/beneath.hpp"

#include "platform/os_error.hpp"
#include "platform/rename_no_replace.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

constexpr int kMaxLinks = 40;
constexpr int kRaceRetries = 16;

std::atomic<bool> g_openat2_missing{false};

std::unexpected<Error> fail_outside() { return fail_os("Путь ведёт за пределы папки", EXDEV); }

std::unexpected<Error> fail_os_error(int code) { return code == EXDEV ? fail_outside() : fail_errno(code); }

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::file;
    if (S_ISDIR(mode))
        return EntryKind::directory;
    if (S_ISLNK(mode))
        return EntryKind::link;
    return EntryKind::other;
}

EntryInfo info_of(const struct stat& st) {
    return {kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size), static_cast<std::uint32_t>(st.st_mode & 07777),
            static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// openat2: answers the descriptor, or -errno; -ENOSYS when the call does not exist.
int open_with_openat2(int dir, const std::string& path, int flags) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if ((errno == EAGAIN && attempt < kRaceRetries) || errno == EINTR)
            continue;
        return -errno;
    }
}

// With O_PATH, an O_NOFOLLOW open of a link succeeds and answers the link itself.
bool is_link_path_fd(int fd, int flags) {
    struct stat st;
    return (flags & O_PATH) != 0 && ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads the link `name` in `dir`; nothing when it is not a link.
std::optional<std::string> read_link(int dir, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0)
        return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

void push_names_front(std::deque<std::string>& todo, std::string_view path) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        auto end = path.find('/', pos);
        if (end == std::string_view::npos)
            end = path.size();
        auto name = path.substr(pos, end - pos);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        pos = end + 1;
    }
    todo.insert(todo.begin(), names.begin(), names.end());
}

// The name-by-name resolution: every name is opened with O_NOFOLLOW relative to the folder
// reached so far, links are read and their names put in front of the rest.
int open_by_walk(int root, std::string_view path, int flags) {
    if (path.starts_with('/'))
        return -EXDEV;
    std::vector<UniqueFd> entered;  // folders below `root` on the way
    auto current = [&] { return entered.empty() ? root : entered.back().get(); };
    std::deque<std::string> todo;
    push_names_front(todo, path);
    const bool follow_final = (flags & O_NOFOLLOW) == 0;
    int links = 0;
    while (true) {
        if (todo.empty()) {
            const int fd = ::openat(current(), ".", flags | O_CLOEXEC);
            return fd >= 0 ? fd : -errno;
        }
        std::string name = std::move(todo.front());
        todo.pop_front();
        if (name == "..") {
            if (entered.empty())
                return -EXDEV;
            entered.pop_back();
            continue;
        }
        const bool last = todo.empty();
        const int fd = last ? ::openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC)
                            : ::openat(current(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && !(last && follow_final && is_link_path_fd(fd, flags))) {
            if (last)
                return fd;
            entered.emplace_back(fd);
            continue;
        }
        const int err = fd >= 0 ? (::close(fd), ELOOP) : errno;
        if ((err != ELOOP && err != ENOTDIR) || (last && !follow_final))
            return -err;
        auto target = read_link(current(), name);
        if (!target)
            return -err;
        if (++links > kMaxLinks)
            return -ELOOP;
        if (target->starts_with('/'))
            return -EXDEV;
        push_names_front(todo, *target);
    }
}

int open_beneath(int dir, bool walk, std::string_view path, int flags) {
    if (path.find('\0') != std::string_view::npos)
        return -EINVAL;
    const std::string p = path.empty() ? std::string(".") : std::string(path);
    if (!walk && !g_openat2_missing.load(std::memory_order_relaxed)) {
        const int fd = open_with_openat2(dir, p, flags | O_CLOEXEC);
        if (fd != -ENOSYS)
            return fd;
        g_openat2_missing.store(true, std::memory_order_relaxed);
    }
    return open_by_walk(dir, p, flags);
}

}  // namespace

Result<void> check_absolute_path(std::string_view path) {
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return fail_errno(EINVAL);
    return {};
}

Result<OpenFile> OpenFile::open(const std::string& absolute_path, Follow follow) {
    if (auto usable = check_absolute_path(absolute_path); !usable)
        return std::unexpected(usable.error());
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow == Follow::no ? O_NOFOLLOW : 0);
    const int fd = ::open(absolute_path.c_str(), flags);
    if (fd < 0)
        return fail_errno(errno);
    return OpenFile(UniqueFd(fd));
}

Result<EntryInfo> OpenFile::info() const {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0)
        return fail_errno(errno);
    return info_of(st);
}

Result<std::size_t> OpenFile::read(std::span<char> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_.get(), buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_errno(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<Folder> Folder::open(const std::string& absolute_path) {
    if (auto usable = check_absolute_path(absolute_path); !usable)
        return std::unexpected(usable.error());
    const int fd = ::open(absolute_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail_errno(errno == ELOOP ? ENOTDIR : errno);
    return Folder(UniqueFd(fd), false);
}

Folder Folder::resolving_by_walk() && {
    walk_ = true;
    return std::move(*this);
}

Result<Folder> Folder::duplicate() const {
    const int fd = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail_errno(errno);
    return Folder(UniqueFd(fd), walk_);
}

Result<Folder> Folder::open_folder(std::string_view path) const {
    const int fd = open_beneath(fd_.get(), walk_, path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return fail_os_error(-fd);
    return Folder(UniqueFd(fd), walk_);
}

Result<Folder> Folder::open_child_folder(std::string_view name) const {
    if (!is_plain_name(name))
        return fail_errno(EINVAL);
    const int fd = ::openat(fd_.get(), std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail_errno(errno == ELOOP ? ENOTDIR : errno);
    return Folder(UniqueFd(fd), walk_);
}

// rename() would silently replace an empty folder that appeared at the target meanwhile.
Result<void> Folder::move_new(std::string_view name, const Folder& to, std::string_view to_name) const {
    if (!is_plain_name(name) || !is_plain_name(to_name))
        return fail_errno(EINVAL);
    return rename_no_replace(fd_.get(), std::string(name), to.fd(), std::string(to_name), LinkFallback::no);
}

Result<EntryInfo> Folder::info(std::string_view path, Follow follow) const {
    struct stat st;
    // A name of this folder whose link is not followed leads nowhere else: one fstatat looks
    // at the entry itself, where the beneath open would take three calls for the same answer.
    if (follow == Follow::no && is_plain_name(path)) {
        if (::fstatat(fd_.get(), std::string(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail_errno(errno);
        return info_of(st);
    }
    const int flags = O_PATH | (follow == Follow::no ? O_NOFOLLOW : 0);
    const int fd = open_beneath(fd_.get(), walk_, path, flags);
    if (fd < 0)
        return fail_os_error(-fd);
    UniqueFd owned(fd);
    if (::fstat(fd, &st) != 0)
        return fail_errno(errno);
    return info_of(st);
}

Result<OpenFile> Folder::open_file(std::string_view path) const {
    const int fd = open_beneath(fd_.get(), walk_, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail_os_error(-fd);
    return OpenFile(UniqueFd(fd));
}

Result<void> Folder::remove_file(std::string_view name) const {
    if (!is_plain_name(name))
        return fail_errno(EINVAL);
    if (::unlinkat(fd_.get(), std::string(name).c_str(), 0) != 0)
        return fail_errno(errno);
    return {};
}

Result<bool> Folder::same_directory(const Folder& other) const {
    struct stat mine, theirs;
    if (::fstat(fd_.get(), &mine) != 0 || ::fstat(other.fd_.get(), &theirs) != 0)
        return fail_errno(errno);
    return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

Result<void> Folder::read_entries(const std::function<void(std::string_view name, EntryKind kind)>& each) const {
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0)
        return fail_errno(errno);
    alignas(8) char buffer[32 * 1024];
    while (true) {
        const ssize_t n = ::getdents64(fd_.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_errno(errno);
        }
        if (n == 0)
            return {};
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + pos);
            pos += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            EntryKind kind;
            switch (entry->d_type) {
            case DT_REG: kind = EntryKind::file; break;
            case DT_DIR: kind = EntryKind::directory; break;
            case DT_LNK: kind = EntryKind::link; break;
            case DT_UNKNOWN: {
                // Some file systems do not tell the type in the listing.
                struct stat st;
                if (::fstatat(fd_.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno == ENOENT)
                        continue;  // gone since it was listed
                    return fail_errno(errno);
                }
                kind = kind_of(st.st_mode);
                break;
            }
            default: kind = EntryKind::other;
            }
            each(name, kind);
        }
    }
}

}  // namespace orvane::platform
