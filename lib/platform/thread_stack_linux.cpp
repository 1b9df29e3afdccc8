// Linux notes: std::thread cannot choose its stack size, so this is a plain pthread whose
// attributes carry it; the size is rounded up to whole pages by the system.
#include "platform/thread_stack.hpp"

#include "platform/os_error.hpp"

#include <pthread.h>

namespace orvane::platform {
namespace {

void* run_body(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

Result<void> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return fail_errno(rc);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, run_body, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail_errno(rc);
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace orvane::platform
