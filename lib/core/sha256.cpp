#include "core/sha256.hpp"

#include "core/hex.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <new>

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

// The EVP calls fail only when memory runs out, which is reported as such.
struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    State() {
        if (!context || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(context);
            throw std::bad_alloc();
        }
    }
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) throw std::bad_alloc();
}

std::string Sha256::finish_hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) throw std::bad_alloc();
    std::string text;
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    append_hex(text, digest);
    return text;
}

}  // namespace orvane::core
