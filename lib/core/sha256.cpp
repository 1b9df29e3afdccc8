// SHA-256 from libcrypto, opened the first time something is hashed rather than linked: mapping
// libcrypto cost every start of the command line several milliseconds of relocations, and most
// commands hash nothing. Its SHA-256 uses the processor's SHA instructions where there are
// some: about 1.4 GB/s on the shared VM, against 185 MB/s of the portable C++ it replaced,
// which spent 1.2 ms of an outline cache hit on a 223 KiB file in hashing alone.
//
// The digest is fetched once from the default provider and kept for the life of the process;
// OpenSSL's fetched objects may be used by any number of threads, each with its own context.
#include "core/sha256.hpp"

#include "core/hex.hpp"
#include "core/shared_library.hpp"

#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace orvane::core {
namespace {

static_assert(OPENSSL_VERSION_MAJOR == 3, "the library below is OpenSSL 3's");
constexpr const char* kCrypto = "libcrypto.so.3";

struct Crypto {
    decltype(&::EVP_MD_fetch) md_fetch;
    decltype(&::EVP_MD_CTX_new) context_new;
    decltype(&::EVP_MD_CTX_free) context_free;
    decltype(&::EVP_DigestInit_ex2) init;
    decltype(&::EVP_DigestUpdate) update;
    decltype(&::EVP_DigestFinal_ex) final;
    EVP_MD* sha256;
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
        if (!(resolve(found.md_fetch, "EVP_MD_fetch", why) && resolve(found.context_new, "EVP_MD_CTX_new", why) &&
              resolve(found.context_free, "EVP_MD_CTX_free", why) && resolve(found.init, "EVP_DigestInit_ex2", why) &&
              resolve(found.update, "EVP_DigestUpdate", why) && resolve(found.final, "EVP_DigestFinal_ex", why)))
            end_without(why);
        found.sha256 = found.md_fetch(nullptr, "SHA256", nullptr);
        if (found.sha256 == nullptr)
            end_without("its default provider offers no SHA256");
        return found;
    }();
    return table;
}

}  // namespace

// With a fetched digest, the calls below fail only when memory runs out.
struct Sha256::State {
    EVP_MD_CTX* context;

    State() : context(crypto().context_new()) {
        if (context == nullptr || crypto().init(context, crypto().sha256, nullptr) != 1) {
            crypto().context_free(context);
            throw std::bad_alloc();
        }
    }
    ~State() { crypto().context_free(context); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    if (crypto().update(state_->context, bytes.data(), bytes.size()) != 1)
        throw std::bad_alloc();
}

std::string Sha256::finish_hex() {
    unsigned char digest[32];
    unsigned int size = 0;
    if (crypto().final(state_->context, digest, &size) != 1 || size != sizeof digest)
        throw std::bad_alloc();
    std::string text;
    text.reserve(2 * sizeof digest);
    append_hex(text, digest);
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.finish_hex();
}

}  // namespace orvane::core
