// OpenSSL notes: an X509_STORE may be shared by any number of SSL contexts and threads once
// it is built (lookups in a CA folder add to it under its own lock); SSL_CTX_set1_cert_store
// takes a reference, so a store replaced after its age stays alive while connections use it.
// libcurl sets partial chains and trusted-first on the stores it builds; so do we.
#include "net/trust_store.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace orvane::net {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMaxAge = std::chrono::hours(24);

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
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
            if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr) found.file = text;
            text = nullptr;
            if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr) found.folder = text;
            curl_easy_cleanup(handle);
        }
        return found;
    }();
    return cas;
}

Store build_store(const std::optional<std::string>& extra_ca_file) {
    Store store(X509_STORE_new());
    if (!store) return nullptr;
    const SystemCas& system = system_cas();
    if (system.file && X509_STORE_load_file(store.get(), system.file->c_str()) != 1) return nullptr;
    if (system.folder && X509_STORE_load_path(store.get(), system.folder->c_str()) != 1) return nullptr;
    if (extra_ca_file && X509_STORE_load_file(store.get(), extra_ca_file->c_str()) != 1) return nullptr;
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
    return store;
}

struct Cached {
    Store store;
    Clock::time_point built;
};

}  // namespace

bool use_trust_store(void* ssl_ctx, const std::optional<std::string>& extra_ca_file) {
    static std::mutex lock;
    static std::map<std::optional<std::string>, Cached> stores;  // one per extra CA file
    std::lock_guard guard(lock);
    Cached& cached = stores[extra_ca_file];
    if (!cached.store || Clock::now() - cached.built > kMaxAge) {
        Store fresh = build_store(extra_ca_file);
        if (!fresh) return false;
        cached = {std::move(fresh), Clock::now()};
    }
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), cached.store.get());
    return true;
}

}  // namespace orvane::net
