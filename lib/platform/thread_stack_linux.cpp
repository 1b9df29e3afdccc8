// Linux notes: std::thread cannot choose its stack size, so this is a plain pthread whose
// attributes carry it; the size is rounded up to whole pages by the system. An exception that
// left the thread's function would end the process through std::terminate, so the body's is
// caught on the thread and handed to the waiting caller.
#include "platform/thread_stack.hpp"

#include "platform/os_error.hpp"

#include <pthread.h>

namespace orvane::platform {
namespace {

struct Work {
    const std::function<void()>& body;
    StackRun outcome;
};

void* run_body(void* data) {
    auto* work = static_cast<Work*>(data);
    try {
        work->body();
    } catch (...) {
        work->outcome.failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

Result<StackRun> run_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return fail_errno(rc);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    Work work{body, {}};
    pthread_t thread{};
    if (rc == 0)
        rc = pthread_create(&thread, &attr, run_body, &work);
    pthread_attr_destroy(&attr);
    if (rc != 0)
        return fail_errno(rc);
    pthread_join(thread, nullptr);
    return std::move(work.outcome);
}

}  // namespace orvane::platform
