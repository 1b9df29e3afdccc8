// Linux notes: the temporary file is opened O_CREAT|O_EXCL|O_NOFOLLOW, so a planted link
// or file of the same name makes creation fail instead of being written through. renameat
// replaces the target atomically within one file system, which the temporary file beside
// the target guarantees. fsync of the folder afterwards makes the new name itself durable;
// by then the rename has happened, so a failure of that flush is not reported as a failed
// write. A new name that must not replace anything is taken with rename_no_replace, a hard
// link where the file system lacks the kernel's one-step check. Ownership is carried over only where the system allows it (as root): an ordinary
// user writing a file they do not own keeps the write and loses nothing else.
#include "platform/atomic_file.hpp"

#include "core/random.hpp"
#include "platform/os_error.hpp"
#include "platform/rename_no_replace.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

constexpr std::string_view kTempPrefix = ".orvane-";
constexpr std::string_view kShortTempPrefix = ".tmp";

mode_t to_mode(std::filesystem::perms perms) {
    return static_cast<mode_t>(perms) & 07777;
}

}  // namespace

PendingFile::PendingFile(int dir_fd, UniqueFd fd, std::string temp_name) noexcept
    : dir_fd_(dir_fd), fd_(std::move(fd)), temp_name_(std::move(temp_name)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : dir_fd_(other.dir_fd_), fd_(std::move(other.fd_)), temp_name_(std::move(other.temp_name_)) {
    other.temp_name_.clear();
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() noexcept {
    fd_.reset();
    if (!temp_name_.empty())
        ::unlinkat(dir_fd_, temp_name_.c_str(), 0);  // the first error is the one reported
    temp_name_.clear();
}

Result<PendingFile> PendingFile::create(int dir_fd, std::filesystem::perms mode, TempName form) {
    // 62^6 short names: a clash is rare, a run of them means something else is wrong.
    const int attempts = form == TempName::uuid ? 1 : 100;
    int err = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto random = form == TempName::uuid ? core::uuid_v4() : core::random_alnum(6);
        if (!random)
            return std::unexpected(random.error());
        std::string name = std::string(form == TempName::uuid ? kTempPrefix : kShortTempPrefix) + *random;
        const int fd = ::openat(dir_fd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, to_mode(mode));
        if (fd >= 0)
            return PendingFile(dir_fd, UniqueFd(fd), std::move(name));
        err = errno;
        if (err != EEXIST)
            break;
    }
    return fail_errno(err);
}

Result<void> PendingFile::copy_mode_from(std::string_view target) {
    struct stat st;
    if (::fstatat(dir_fd_, std::string(target).c_str(), &st, 0) != 0)
        return fail_errno(errno);
    // Owner first: chown clears set-user-ID and set-group-ID bits, chmod then restores them.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)::fchown(fd_.get(), st.st_uid, st.st_gid);
    if (::fchmod(fd_.get(), st.st_mode & 07777) != 0)
        return fail_errno(errno);
    return {};
}

Result<void> PendingFile::set_mode(std::filesystem::perms mode) {
    if (::fchmod(fd_.get(), to_mode(mode)) != 0)
        return fail_errno(errno);
    return {};
}

Result<void> PendingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_errno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void PendingFile::start_writeback(std::uint64_t offset, std::uint64_t length) noexcept {
    if (fd_)
        (void)::sync_file_range(fd_.get(), off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE);
}

Result<void> PendingFile::flush() { return flush_and_close(); }

Result<void> PendingFile::flush_and_close() {
    if (!fd_)
        return {};  // flushed and closed already
    if (::fsync(fd_.get()) != 0)
        return fail_errno(errno);
    if (const int err = fd_.close_checked(); err != 0)
        return fail_errno(err);
    return {};
}

Result<void> PendingFile::replace(std::string_view target) {
    if (auto ok = flush_and_close(); !ok)
        return ok;
    if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, std::string(target).c_str()) != 0)
        return fail_errno(errno);
    temp_name_.clear();
    (void)::fsync(dir_fd_);
    return {};
}

Result<void> PendingFile::rename_new(std::string_view target) {
    if (auto ok = flush_and_close(); !ok)
        return ok;
    if (auto ok = rename_no_replace(dir_fd_, temp_name_, dir_fd_, std::string(target), LinkFallback::yes); !ok)
        return ok;
    temp_name_.clear();
    (void)::fsync(dir_fd_);
    return {};
}

Result<void> write_file_atomic(int dir_fd, std::string_view name, std::string_view bytes,
                               std::filesystem::perms new_file_mode) {
    struct stat st;
    const std::string target(name);
    const bool exists = ::fstatat(dir_fd, target.c_str(), &st, 0) == 0;
    if (!exists && errno != ENOENT)
        return fail_errno(errno);

    // An existing target's bits are set exactly by copy_mode_from; until then the bytes sit
    // in a file only the owner can open.
    auto file = PendingFile::create(
        dir_fd, exists ? std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                       : new_file_mode);
    if (!file)
        return std::unexpected(file.error());
    if (exists) {
        if (auto ok = file->copy_mode_from(target); !ok)
            return ok;
    }
    if (auto ok = file->write(bytes); !ok)
        return ok;
    return file->replace(target);
}

Result<UniqueFd> open_directory(const std::filesystem::path& path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fail_errno(errno);
    return UniqueFd(fd);
}

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                               std::filesystem::perms new_file_mode) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return fail_errno(EISDIR);
    auto dir = open_directory(path.parent_path());
    if (!dir)
        return std::unexpected(dir.error());
    return write_file_atomic(dir->get(), name, bytes, new_file_mode);
}

}  // namespace orvane::platform
