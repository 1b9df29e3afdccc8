// The secret guard: decides whether a text may hold a credential, so that callers can refuse
// to send, write, return or show it. It looks for private-key markers, cloud access key ids,
// access tokens of known services and of the product itself, JSON Web Tokens, bearer
// headers, and secret-named settings whose value looks random (byte entropy >= 3.25 bits).
//
// The patterns are compiled once, on first use, and then shared read-only by every thread;
// find_secret is safe to call concurrently. Any byte sequence is accepted: invalid UTF-8
// simply never matches where a character is expected.
#pragma once
#include "core/result.hpp"

#include <string_view>

namespace orvane::guard {

inline constexpr std::string_view kSecretRefusal = "В тексте обнаружен возможный секрет. Уберите его перед отправкой";

// Nothing when the text holds no secret, else an error carrying kSecretRefusal. It never
// says which pattern matched or where.
Result<void> find_secret(std::string_view text);

// Shannon entropy of the byte values of `value`, in bits per byte (0 for an empty value).
double byte_entropy(std::string_view value) noexcept;

}  // namespace orvane::guard
