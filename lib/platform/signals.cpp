#include "platform/signals.hpp"

#include <signal.h>

namespace orvane::platform {

void ignore_sigpipe() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace orvane::platform
