// The device sign-in in progress, kept in `Local::login` and never written to disk; the
// device code wipes itself when released.
#pragma once
#include "api/device_login.hpp"

#include <chrono>

namespace orvane::desktop::signin {

struct PendingLogin {
    api::Device device;
    std::chrono::steady_clock::time_point next_poll;  // no token request before it
    std::chrono::steady_clock::time_point deadline;   // from it on the login has expired
    std::chrono::seconds interval{5};
};

}  // namespace orvane::desktop::signin
