// SHA-256 on OpenSSL, as the lower-case hex text that versions file contents.
#pragma once
#include <string>
#include <string_view>

namespace orvane::core {

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace orvane::core
