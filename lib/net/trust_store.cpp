// OpenSSL notes: an X509_STORE may be shared by any number of SSL contexts and threads once
// it is built (lookups in a CA folder add to it under its own lock); SSL_CTX_set1_cert_store
// takes a reference, so a store replaced after its age stays alive while connections use it.
// libcurl sets partial chains and trusted-first on the stores it builds; so do we.
// A certificate works out its extensions (key identifiers, flags) on first use and marks them
// done, and later uses read them behind a check of that mark taken without a lock: a store's
// certificates get theirs worked out while it is built, before any connection shares it.
//
// The program is not linked against OpenSSL: this code runs only inside libcurl's TLS set-up,
// when libcurl has already mapped the libssl and libcrypto it was built with, so their
// functions are looked up there and called through a table. Linking them cost every start
// of the command line several milliseconds of relocations.
#include "net/trust_store.hpp"

#include "platform/shared_library.hpp"

#include <curl/curl.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace orvane::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMaxAge = std::chrono::hours(24);

static_assert(OPENSSL_VERSION_MAJOR == 3, "the libraries below are OpenSSL 3's");
constexpr const char* kCrypto = "libcrypto.so.3";
constexpr const char* kSsl = "libssl.so.3";

struct OpenSsl {
    decltype(&::X509_STORE_new) store_new;
    decltype(&::X509_STORE_free) store_free;
    decltype(&::X509_STORE_load_file) load_file;
    decltype(&::X509_STORE_load_path) load_path;
    decltype(&::X509_STORE_set_flags) set_flags;
    decltype(&::X509_STORE_get0_objects) get0_objects;
    decltype(&::OPENSSL_sk_num) stack_size;
    decltype(&::OPENSSL_sk_value) stack_value;
    decltype(&::X509_OBJECT_get0_X509) object_certificate;
    decltype(&::X509_get_extension_flags) extension_flags;
    decltype(&::SSL_CTX_set1_cert_store) set1_cert_store;
};

template <typename Function>
bool resolve(Function& slot, const char* library, const char* name) {
    slot = reinterpret_cast<Function>(platform::library_symbol(library, name));
    return slot != nullptr;
}

// The table, or null when a function cannot be found (the connection then fails as with an
// unreadable CA file).
const OpenSsl* openssl() {
    static const OpenSsl* api = [] {
        static OpenSsl table{};
        const bool loaded = resolve(table.store_new, kCrypto, "X509_STORE_new") &&
                            resolve(table.store_free, kCrypto, "X509_STORE_free") &&
                            resolve(table.load_file, kCrypto, "X509_STORE_load_file") &&
                            resolve(table.load_path, kCrypto, "X509_STORE_load_path") &&
                            resolve(table.set_flags, kCrypto, "X509_STORE_set_flags") &&
                            resolve(table.get0_objects, kCrypto, "X509_STORE_get0_objects") &&
                            resolve(table.stack_size, kCrypto, "OPENSSL_sk_num") &&
                            resolve(table.stack_value, kCrypto, "OPENSSL_sk_value") &&
                            resolve(table.object_certificate, kCrypto, "X509_OBJECT_get0_X509") &&
                            resolve(table.extension_flags, kCrypto, "X509_get_extension_flags") &&
                            resolve(table.set1_cert_store, kSsl, "SSL_CTX_set1_cert_store");
        return loaded ? &table : nullptr;
    }();
    return api;
}

struct StoreFree {
    void operator()(X509_STORE* store) const { openssl()->store_free(store); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;

// libcurl's built-in CA bundle and folder, as it would use them with no CA options set.
struct SystemCas {
    std::optional<std::string> file, folder;
};

const SystemCas& system_cas() {
    static const SystemCas cas = [] {
        SystemCas found;
        if (CURL* handle = curl_easy_init()) {
            char* text = nullptr;
            if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr)
                found.file = text;
            text = nullptr;
            if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr)
                found.folder = text;
            curl_easy_cleanup(handle);
        }
        return found;
    }();
    return cas;
}

Store build_store(const OpenSsl& ssl, const std::optional<std::string>& extra_ca_file) {
    Store store(ssl.store_new());
    if (!store)
        return nullptr;
    const SystemCas& system = system_cas();
    if (system.file && ssl.load_file(store.get(), system.file->c_str()) != 1)
        return nullptr;
    if (system.folder && ssl.load_path(store.get(), system.folder->c_str()) != 1)
        return nullptr;
    if (extra_ca_file && ssl.load_file(store.get(), extra_ca_file->c_str()) != 1)
        return nullptr;
    ssl.set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    const auto* objects = reinterpret_cast<const OPENSSL_STACK*>(ssl.get0_objects(store.get()));
    for (int i = 0, count = ssl.stack_size(objects); i < count; ++i) {
        const auto* object = static_cast<const X509_OBJECT*>(ssl.stack_value(objects, i));
        if (X509* certificate = ssl.object_certificate(object))
            ssl.extension_flags(certificate);  // works them out now, while the store is ours alone
    }
    return store;
}

struct Cached {
    Store store;
    Clock::time_point built;
};

}  // namespace

bool use_trust_store(void* ssl_ctx, const std::optional<std::string>& extra_ca_file) {
    const OpenSsl* ssl = openssl();
    if (ssl == nullptr)
        return false;
    static std::mutex lock;
    static std::map<std::optional<std::string>, Cached> stores;  // one per extra CA file
    std::lock_guard guard(lock);
    Cached& cached = stores[extra_ca_file];
    if (!cached.store || Clock::now() - cached.built > kMaxAge) {
        Store fresh = build_store(*ssl, extra_ca_file);
        if (!fresh)
            return false;
        cached = {std::move(fresh), Clock::now()};
    }
    ssl->set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), cached.store.get());
    return true;
}

}  // namespace orvane::net
