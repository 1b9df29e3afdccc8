// renameat2's RENAME_NOREPLACE. Without it the kernel or file system answers EINVAL or ENOSYS;
// linkat then fails with EEXIST on a taken name just the same, but FAT and exFAT (a USB
// stick) refuse links with EPERM, which is why the link is only the fallback.
#include "platform/rename_no_replace.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>

namespace orvane::platform {

Result<void> rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                               LinkFallback fallback) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (fallback == LinkFallback::no || (errno != EINVAL && errno != ENOSYS))
        return fail_errno(errno);
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0)
        return fail_errno(errno);
    // The entry is in place under its new name; the old name is only a second link.
    (void)::unlinkat(from_dir, from.c_str(), 0);
    return {};
}

}  // namespace orvane::platform
