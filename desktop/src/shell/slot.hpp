// A slot of the shared state: one value behind a blocking lock that a failed holder leaves
// broken. Callers wait for the lock; once it is broken every later attempt answers the slot's
// fixed sentence, for the rest of the process. "Failed" means the holder's work was abandoned
// by an exception while it held the guard; an error it returns is ordinary work and breaks
// nothing. Never hold a guard across a co_await: the lock is a plain mutex.
#pragma once
#include "core/result.hpp"

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace orvane::desktop::shell {

// The content of a slot that only serialises its holders.
struct Nothing {};

template <class T>
class Slot {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)), exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() { release(); }

        T& operator*() const noexcept { return slot_->content_; }
        T* operator->() const noexcept { return &slot_->content_; }

        // Lets go early; the guard is empty afterwards.
        void release() noexcept {
            if (!slot_)
                return;
            if (std::uncaught_exceptions() > exceptions_)
                slot_->broken_ = true;
            slot_->mutex_.unlock();
            slot_ = nullptr;
        }

    private:
        friend class Slot;
        explicit Guard(Slot* slot) noexcept : slot_(slot), exceptions_(std::uncaught_exceptions()) {}
        Slot* slot_;
        int exceptions_;  // in flight when the lock was taken: more at release means unwinding
    };

    explicit Slot(std::string_view broken_text, T initial = T{})
        : broken_text_(broken_text), content_(std::move(initial)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Waits for the lock; the slot's sentence when it is broken.
    Result<Guard> lock() {
        mutex_.lock();
        if (broken_) {
            mutex_.unlock();
            return fail(broken_text_);
        }
        return Guard(this);
    }

    std::string_view broken_text() const noexcept { return broken_text_; }

private:
    std::string broken_text_;
    std::mutex mutex_;
    bool broken_ = false;  // guarded by mutex_
    T content_;
};

}  // namespace orvane::desktop::shell
