// Ed25519 signature verification (RFC 8032) on OpenSSL's raw public keys.
#pragma once
#include <array>
#include <string_view>

namespace orvane::core {

using Ed25519PublicKey = std::array<unsigned char, 32>;

// True when `signature` is a valid signature of exactly `message` by `key`. A signature that
// is not 64 bytes long, or a key that is no point of the curve, never verifies.
bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message, std::string_view signature);

}  // namespace orvane::core
