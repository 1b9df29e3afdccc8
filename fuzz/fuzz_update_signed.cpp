// links: orvane_update_catalog orvane_net orvane_core
// The update catalogue past its signature. The run makes its own Ed25519 key and hands its
// public half to the catalogue check the way test builds do, through ORVANE_TEST_UPDATE_KEY;
// each input is signed as a manifest, so the manifest, platform package and version rules
// are reached. A signed manifest is never refused for its signature, and once the signature
// is spoilt nothing is offered. A release offered is a release version newer than the
// running one, read from a manifest of schema 1, with the platform's installer name, a size
// within the limit and a SHA-256 of 64 hex digits.
#include "core/base64.hpp"
#include "core/hex.hpp"
#include "desktop/src/updates/catalog.hpp"
#include "desktop/src/updates/update_settings.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <openssl/evp.h>
#include <string>
#include <string_view>

using namespace orvane;
using namespace orvane::desktop::updates;

namespace {

EVP_PKEY* private_key = nullptr;
UpdateSettings settings;

std::string sign(std::string_view message) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    if (!context || EVP_DigestSignInit(context, nullptr, nullptr, nullptr, private_key) != 1 ||
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        std::abort();
    EVP_MD_CTX_free(context);
    return std::string(reinterpret_cast<const char*>(signature), length);
}

std::string catalog(std::string_view manifest, std::string_view signature) {
    return R"({"manifest":")" + core::base64_encode(manifest) + R"(","signature":")" + core::base64_encode(signature) +
           "\"}";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!context || EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_keygen(context, &private_key) != 1)
        std::abort();
    EVP_PKEY_CTX_free(context);
    unsigned char public_key[32];
    std::size_t length = sizeof public_key;
    if (EVP_PKEY_get_raw_public_key(private_key, public_key, &length) != 1)
        std::abort();
    std::string hex;
    core::append_hex(hex, public_key);
    setenv("ORVANE_TEST_UPDATE_KEY", hex.c_str(), 1);
    settings = production_update_settings();
    if (settings.public_key != hex || !settings.platform)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view manifest(reinterpret_cast<const char*>(data), size);
    std::string signature = sign(manifest);
    const std::string body = catalog(manifest, signature);
    static const Version oldest = *parse_version("0.0.0");
    static const Version running = *parse_version(settings.running_version);

    for (const Version* now : {&oldest, &running}) {
        auto release = check_catalog_body(body, settings.public_key, *now, settings.platform);
        if (!release) {
            if (release.error().text == kSignatureRefused)
                std::abort();
            continue;
        }
        if (!*release)
            continue;
        const Release& offered = **release;
        auto read = read_manifest(manifest);
        if (!read || read->schema != 1 || !read->packages.contains(*settings.platform))
            std::abort();
        auto version = parse_version(read->version);
        if (!version || !version->is_release() || compare_precedence(*version, *now) <= 0)
            std::abort();
        if (compare_precedence(offered.version, *version) != 0)
            std::abort();
        if (offered.file != installer_name(*settings.platform, *version))
            std::abort();
        if (offered.bytes < 1 || offered.bytes > kMaxInstallerBytes || offered.sha256.size() != 64)
            std::abort();
        for (char c : offered.sha256)
            if (!core::is_hex_digit(c))
                std::abort();
    }
    auto unplatformed = check_catalog_body(body, settings.public_key, oldest, std::nullopt);
    if (unplatformed && *unplatformed)
        std::abort();

    signature[size % signature.size()] ^= 1;
    auto spoilt = check_catalog_body(catalog(manifest, signature), settings.public_key, oldest, settings.platform);
    if (spoilt && *spoilt)
        std::abort();
    return 0;
}
