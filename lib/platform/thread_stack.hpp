// Running work on a thread with a stack of a chosen size, for work whose recursion needs more
// than the default (the desktop's application context is built on 8 MiB).
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <exception>
#include <functional>

namespace orvane::platform {

// How the body ended: normally, or by an exception that left it (kept for the caller, who
// decides what a fatal error of that thread means; nothing escapes the thread itself).
struct StackRun {
    std::exception_ptr failure;
};

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. An error
// only when the thread cannot be created.
Result<StackRun> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace orvane::platform
