// The power mode as the system's power service keeps it: which profile is active, which it
// offers, and a request to switch. Each call opens a connection of its own and closes it, so
// nothing is held between uses and a service restarted meanwhile is simply found again.
#pragma once
#include "core/result.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

struct PowerProfiles {
    std::string active;                // "power-saver", "balanced", "performance"
    std::vector<std::string> offered;  // in the service's order
};

enum class ProfileFailure {
    unreachable,  // no connection to the service's bus
    unsupported,  // the service, or its writable setting, is not there
    refused,      // the service said no, or did not answer in time
};

struct ProfileError {
    ProfileFailure kind = ProfileFailure::refused;
    std::string detail;  // the system's text, for logs and tests
};

inline constexpr std::chrono::milliseconds kPowerCallLimit = std::chrono::seconds(12);

// None when the machine has no service: no system bus to connect to, or a bus that answers that
// nobody provides it. Any other failure of a bus that is there is an Error with the system's text.
Result<std::optional<PowerProfiles>> read_power_profiles(std::chrono::milliseconds limit = kPowerCallLimit);

std::expected<void, ProfileError> set_power_profile(std::string_view profile,
                                                    std::chrono::milliseconds limit = kPowerCallLimit);

}  // namespace orvane::platform
