#include "core/sha256.hpp"

#include "core/hex.hpp"

#include <openssl/sha.h>

namespace orvane::core {

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // One-shot SHA256 cannot fail for in-memory input.
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string text;
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    append_hex(text, digest);
    return text;
}

}  // namespace orvane::core
