// An owned file descriptor: closed exactly once, when the owner lets go of it.
#pragma once
#include <utility>

namespace orvane::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the current descriptor (errors ignored: the descriptor is gone either way) and
    // takes `fd`. Use `close_checked` where a failed close must be reported.
    void reset(int fd = -1) noexcept;
    // Closes and answers errno of close, or 0.
    int close_checked() noexcept;

private:
    int fd_ = -1;
};

}  // namespace orvane::platform
