#include "platform/unique_fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace orvane::platform {

void UniqueFd::reset(int fd) noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

int UniqueFd::close_checked() noexcept {
    if (fd_ < 0)
        return 0;
    // Linux releases the descriptor even when close fails (EINTR included): never retry.
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
}

}  // namespace orvane::platform
