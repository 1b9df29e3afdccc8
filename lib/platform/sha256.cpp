// SHA-256 from libcrypto, opened the first time something is hashed rather than linked: mapping
// libcrypto cost every start of the command line several milliseconds of relocations, and most
// commands hash nothing. Its SHA-256 uses the processor's SHA instructions where there are
// some: about 1.4 GB/s on the shared VM, against 185 MB/s of the portable C++ it replaced,
// which spent 1.2 ms of an outline cache hit on a 223 KiB file in hashing alone.
//
// It is part of the platform layer because it binds a system library at run time.
//
// The digest functions are OpenSSL's own SHA256_Init/Update/Final, which OpenSSL 3 keeps (as
// deprecated) for the life of libcrypto.so.3. Its EVP interface would first load the system's
// OpenSSL configuration and start the default provider: about 6 million instructions in the
// first hash of every process, against 6 thousand here and 3 million for opening libcrypto.
// The functions need no initialisation and keep no state outside the caller's context, so any
// number of threads may hash at once.
#include "platform/sha256.hpp"

#include "core/hex.hpp"
#include "platform/shared_library.hpp"

#include <openssl/opensslv.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::platform {
namespace {

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library below is OpenSSL 3's");
constexpr const char* kCrypto = "libcrypto.so.3";

// The functions' types, written out: naming the deprecated declarations would warn.
struct Crypto {
    int (*init)(SHA256_CTX*);
    int (*update)(SHA256_CTX*, const void*, std::size_t);
    int (*final)(unsigned char*, SHA256_CTX*);
};

template <typename Function>
bool resolve(Function& slot, const char* name, std::string& why) {
    slot = reinterpret_cast<Function>(library_symbol(kCrypto, name, &why));
    return slot != nullptr;
}

// A program that cannot hash cannot tell one version of a file from another. Without libcrypto
// it ends as the loader ends a program whose linked library is missing: the loader's text on
// standard error and status 127.
[[noreturn]] void end_without(const std::string& why) {
    std::fprintf(stderr, "SHA-256 needs %s: %s\n", kCrypto, why.c_str());
    std::_Exit(127);
}

const Crypto& crypto() {
    static const Crypto table = [] {
        Crypto found{};
        std::string why;
        if (!(resolve(found.init, "SHA256_Init", why) && resolve(found.update, "SHA256_Update", why) &&
              resolve(found.final, "SHA256_Final", why)))
            end_without(why);
        return found;
    }();
    return table;
}

}  // namespace

// The three functions only ever answer 1: none of them checks anything that could fail.
struct Sha256::State {
    SHA256_CTX context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { crypto().init(&state_->context); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) { crypto().update(&state_->context, bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    crypto().final(digest, &state_->context);
    std::string text;
    text.reserve(2 * sizeof digest);
    core::append_hex(text, digest);
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.finish_hex();
}

}  // namespace orvane::platform
