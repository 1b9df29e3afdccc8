// The one-at-a-time mark of power changes. Not a mutex: a change is a task that may resume
// on another thread than the one that took the mark, and nobody ever waits for it; a second
// change is refused at once.
#pragma once
#include "core/result.hpp"

#include <atomic>
#include <string_view>
#include <utility>

namespace orvane::desktop::shell {

inline constexpr std::string_view kPowerChangeRunning = "Изменение плана питания уже выполняется";

class PowerLock {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (flag_)
                flag_->store(false, std::memory_order_release);
        }

    private:
        friend class PowerLock;
        explicit Guard(std::atomic<bool>* flag) noexcept : flag_(flag) {}
        std::atomic<bool>* flag_;
    };

    // One attempt: the guard, or kPowerChangeRunning while another change holds it.
    Result<Guard> try_lock() {
        if (held_.exchange(true, std::memory_order_acquire))
            return fail(std::string(kPowerChangeRunning));
        return Guard(&held_);
    }

private:
    std::atomic<bool> held_{false};
};

}  // namespace orvane::desktop::shell
