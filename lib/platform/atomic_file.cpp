// Linux notes: the temporary file is opened with O_TMPFILE where the file system supports it
// (ext4, xfs, btrfs, tmpfs; not FAT or many network file systems): it has no name until
// linkat gives it one, so a program killed meanwhile leaves nothing behind. linkat of a
// descriptor needs CAP_DAC_READ_SEARCH with AT_EMPTY_PATH, else the /proc/self/fd link,
// which is why an unnamed file is only made where /proc is mounted. A link never replaces an
// existing name (EEXIST), which is what a new file wants; a replacing write links the file
// under a temporary name for the moment of renameat. Otherwise the temporary file is opened
// O_CREAT|O_EXCL|O_NOFOLLOW, so a planted link or file of the same name makes creation fail
// instead of being written through, and it is registered for removal on the way out.
// renameat replaces the target atomically within one file system, which the temporary file
// beside the target guarantees. fsync of the folder afterwards makes the new name itself
// durable; by then the rename has happened, so a failure of that flush is not reported as a
// failed write. A named file that must not replace anything takes its name with
// rename_no_replace, a hard link where the file system lacks the kernel's one-step check.
// Ownership is carried over only where the system allows it (as root): an ordinary user
// writing a file they do not own keeps the write and loses nothing else.
#include "platform/atomic_file.hpp"

#include "core/random.hpp"
#include "platform/leftovers.hpp"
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

mode_t to_mode(std::filesystem::perms perms) { return static_cast<mode_t>(perms) & 07777; }

Result<std::string> draw_name(TempName form) {
    auto random = form == TempName::uuid ? core::uuid_v4() : core::random_alnum(6);
    if (!random)
        return std::unexpected(random.error());
    return std::string(form == TempName::uuid ? kTempPrefix : kShortTempPrefix) + *random;
}

// Draws names until `take` (answering 0 or an errno) finds a free one. 62^6 short names: a
// clash is rare, a run of them means something else is wrong.
Result<std::string> with_free_name(TempName form, const std::function<int(const std::string&)>& take) {
    const int attempts = form == TempName::uuid ? 1 : 100;
    int err = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto name = draw_name(form);
        if (!name)
            return std::unexpected(name.error());
        err = take(*name);
        if (err == 0)
            return std::move(*name);
        if (err != EEXIST)
            break;
    }
    return fail_errno(err);
}

bool proc_fd_links() {
    static const bool mounted = ::access("/proc/self/fd", X_OK) == 0;
    return mounted;
}

// Gives the unnamed file open as `fd` the name `name` in `dir_fd`; EEXIST when it is taken.
int link_unnamed(int fd, int dir_fd, const std::string& name) {
    if (::linkat(fd, "", dir_fd, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return errno;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

}  // namespace

PendingFile::PendingFile(int dir_fd, UniqueFd fd, std::string temp_name, TempName form, bool named) noexcept
    : dir_fd_(dir_fd), fd_(std::move(fd)), temp_name_(std::move(temp_name)), form_(form), named_(named) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : dir_fd_(other.dir_fd_),
      fd_(std::move(other.fd_)),
      temp_name_(std::move(other.temp_name_)),
      form_(other.form_),
      named_(other.named_),
      flushed_(other.flushed_) {
    other.temp_name_.clear();
    other.named_ = false;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() noexcept {
    fd_.reset();  // an unnamed file is gone with its last descriptor
    if (named_) {
        (void)::unlinkat(dir_fd_, temp_name_.c_str(), 0);  // the first error is the one reported
        forget_temp_file(dir_fd_, temp_name_);
    }
    named_ = false;
    temp_name_.clear();
}

void PendingFile::committed() noexcept {
    if (named_)
        forget_temp_file(dir_fd_, temp_name_);
    named_ = false;
    temp_name_.clear();
    fd_.reset();  // flushed already: the data is on the disk whatever close says
    (void)::fsync(dir_fd_);
}

Result<PendingFile> PendingFile::create(int dir_fd, std::filesystem::perms mode, TempName form, Unnamed unnamed) {
    if (unnamed == Unnamed::when_possible && proc_fd_links()) {
        const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, to_mode(mode));
        if (fd >= 0) {
            UniqueFd owned(fd);
            auto name = draw_name(form);
            if (!name)
                return std::unexpected(name.error());
            return PendingFile(dir_fd, std::move(owned), std::move(*name), form, false);
        }
        // Not supported here (EOPNOTSUPP, or EISDIR from a kernel without it): the named
        // form, which also reports any other failure in its own words.
    }
    int fd = -1;
    auto name = with_free_name(form, [&](const std::string& candidate) {
        return add_temp_file(dir_fd, candidate, [&] {
            fd = ::openat(dir_fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          to_mode(mode));
            return fd >= 0 ? 0 : errno;
        });
    });
    if (!name)
        return std::unexpected(name.error());
    return PendingFile(dir_fd, UniqueFd(fd), std::move(*name), form, true);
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

Result<void> PendingFile::flush() {
    if (flushed_)
        return {};
    if (::fsync(fd_.get()) != 0)
        return fail_errno(errno);
    flushed_ = true;
    return {};
}

// An unnamed file takes a temporary name of the folder for the moment before its rename.
Result<void> PendingFile::take_temp_name() {
    if (named_)
        return {};
    auto name = with_free_name(form_, [&](const std::string& candidate) {
        return add_temp_file(dir_fd_, candidate, [&] { return link_unnamed(fd_.get(), dir_fd_, candidate); });
    });
    if (!name)
        return std::unexpected(name.error());
    temp_name_ = std::move(*name);
    named_ = true;
    return {};
}

Result<void> PendingFile::replace(std::string_view target) {
    if (auto ok = flush(); !ok)
        return ok;
    if (auto ok = take_temp_name(); !ok)
        return ok;
    if (::renameat(dir_fd_, temp_name_.c_str(), dir_fd_, std::string(target).c_str()) != 0)
        return fail_errno(errno);
    committed();
    return {};
}

Result<void> PendingFile::rename_new(std::string_view target) {
    if (auto ok = flush(); !ok)
        return ok;
    const std::string name(target);
    if (named_) {
        if (auto ok = rename_no_replace(dir_fd_, temp_name_, dir_fd_, name, LinkFallback::yes); !ok)
            return ok;
    } else if (const int err = link_unnamed(fd_.get(), dir_fd_, name); err != 0) {
        return fail_errno(err);
    }
    committed();
    return {};
}

Result<void> write_file_atomic(int dir_fd, std::string_view name, std::string_view bytes, std::filesystem::perms mode,
                               FileMode rule) {
    struct stat st;
    const std::string target(name);
    const bool keep = rule == FileMode::keep && ::fstatat(dir_fd, target.c_str(), &st, 0) == 0;
    if (rule == FileMode::keep && !keep && errno != ENOENT)
        return fail_errno(errno);

    // The final bits are set exactly by copy_mode_from or set_mode; until then the bytes sit
    // in a file only the owner can open.
    const auto owner_only = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    auto file = PendingFile::create(dir_fd, keep || rule == FileMode::exact ? owner_only : mode);
    if (!file)
        return std::unexpected(file.error());
    if (keep) {
        if (auto ok = file->copy_mode_from(target); !ok)
            return ok;
    } else if (rule == FileMode::exact) {
        if (auto ok = file->set_mode(mode); !ok)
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

Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode,
                               FileMode rule) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return fail_errno(EISDIR);
    auto dir = open_directory(path.parent_path());
    if (!dir)
        return std::unexpected(dir.error());
    return write_file_atomic(dir->get(), name, bytes, mode, rule);
}

}  // namespace orvane::platform
