// Randomness from the kernel's generator (getrandom): bytes, version-4
// UUIDs for idempotency keys and temporary file names, short random names.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <span>
#include <string>

namespace orvane::core {

// Fills `out`; fails only when the system's generator cannot be reached.
Result<void> random_bytes(std::span<unsigned char> out);

// A version-4 UUID in canonical lower-case form: 8-4-4-4-12 hex digits, 36 characters.
Result<std::string> uuid_v4();

// `length` characters drawn evenly from A-Z, a-z and 0-9.
Result<std::string> random_alnum(std::size_t length);

}  // namespace orvane::core
