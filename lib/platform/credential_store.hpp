// The user's credential store: one secret per (service, user) pair, kept by the operating
// system rather than in any file of ours. The device's API key lives here, shared by every
// program of the product that the user runs.
//
// Errors carry the store's own description; callers put their own sentence in front of the
// user. There is no fallback to any other place when the store cannot be reached.
#pragma once
#include "core/result.hpp"
#include "core/secret.hpp"

#include <optional>
#include <string_view>

namespace orvane::platform {

// The secret stored for (service, user), none when there is no such entry.
Result<std::optional<core::SecretBuffer>> read_credential(std::string_view service, std::string_view user);

// Stores `secret` for (service, user). An existing entry keeps its label and other
// attributes and only gets the new secret; a new one is labelled `label`.
Result<void> write_credential(std::string_view service, std::string_view user, std::string_view label,
                              std::string_view secret);

// Removes the entry for (service, user); a missing entry is not an error.
Result<void> erase_credential(std::string_view service, std::string_view user);

}  // namespace orvane::platform
