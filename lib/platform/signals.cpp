#include "platform/signals.hpp"

#include "platform/process.hpp"

#include <signal.h>

namespace orvane::platform {

void ignore_sigpipe() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

namespace {

// Ends the children, then the program by the same signal with its default action, so the
// parent sees the status it expects from a program ended that way.
void end_with_children(int signal_number) {
    kill_running_children();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    raise(signal_number);
}

}  // namespace

void end_children_with_program() noexcept {
    end_children_with_starter();
    struct sigaction action {};
    action.sa_handler = end_with_children;
    sigfillset(&action.sa_mask);  // one ending at a time
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        // One we were started with ignored (nohup, a background job of a script) stays ignored.
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace orvane::platform
