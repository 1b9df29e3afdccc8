/*
 * Turns a fetched catalogue body into a newer release, no offer, or an error text.
 * check_catalog_body runs its steps in a fixed order and returns at the first failure: the
 * signature is verified over the decoded manifest bytes, and those same bytes are then parsed. The
 * manifest's version yields the one file name the platform's entry must carry, and only an entry
 * that passes is weighed against the running version. No state is kept between calls.
 */
#include "desktop/src/updates/catalog.hpp"

#include "core/base64.hpp"
#include "core/ed25519.hpp"
#include "core/hex.hpp"

#include <algorithm>

namespace orvane::desktop::updates {
namespace {

std::string_view trim_space(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

Result<core::Ed25519PublicKey> decode_key(std::string_view text) {
    auto bytes = core::hex_decode(trim_space(text));
    if (!bytes)
        return std::unexpected(bytes.error());
    core::Ed25519PublicKey key{};
    // Must come before the copy, which writes as many bytes as were decoded: a longer key would
    // run past the array, a shorter one would leave zeros at its end.
    if (bytes->size() != key.size())
        return fail("The update key must be 32 bytes");
    std::ranges::copy(*bytes, key.begin());
    return key;
}

bool package_acceptable(const Package& package, std::string_view expected_file) {
    return package.file == expected_file && package.bytes >= 1 && package.bytes <= kMaxInstallerBytes &&
           package.sha256.size() == 64 && std::ranges::all_of(package.sha256, core::is_hex_digit);
}

}  // namespace

Result<Manifest> read_manifest(std::string_view bytes) { return core::json::read<Manifest>(bytes); }

std::optional<Package> find_platform_package(std::map<std::string, Package>& packages, std::string_view platform) {
    auto entry = packages.find(std::string(platform));
    if (entry == packages.end())
        return std::nullopt;
    // extract unlinks the node, so the package can be moved out instead of copied. A second call
    // for the same platform finds nothing.
    return std::move(packages.extract(entry).mapped());
}

std::string installer_name(std::string_view platform, const Version& version) {
    return "orvane-veltra-" + std::string(platform) + "-" + version.core_text() + "-preview1-setup.exe";
}

Result<std::optional<Release>> check_catalog_body(std::string_view body, std::string_view public_key,
                                                  const Version& running, std::optional<std::string_view> platform) {
    if (body.size() > kMaxCatalogBytes)
        return fail(std::string(kCatalogTooLarge));
    auto key = decode_key(public_key);
    if (!key)
        return std::unexpected(key.error());
    auto catalog = core::json::read<SignedCatalog>(body);
    if (!catalog)
        return fail(std::string(kCatalogInvalid));
    auto manifest_bytes = core::base64_decode(catalog->manifest);
    if (!manifest_bytes)
        return std::unexpected(manifest_bytes.error());
    auto signature = core::base64_decode(catalog->signature);
    if (!signature)
        return std::unexpected(signature.error());
    if (!core::ed25519_verify(*key, *manifest_bytes, *signature))
        return fail(std::string(kSignatureRefused));

    auto manifest = read_manifest(*manifest_bytes);
    if (!manifest)
        return std::unexpected(manifest.error());
    auto version = parse_version(manifest->version);
    if (!version)
        return std::unexpected(version.error());
    if (manifest->schema != 1 || !version->is_release())
        return fail(std::string(kReleaseFormatUnsupported));
    // Placed after the format check, so an unsupported schema is reported as such even without a
    // platform.
    if (!platform)
        return fail(std::string(kPlatformUnsupported));
    const std::string expected_file = installer_name(*platform, *version);
    auto package = find_platform_package(manifest->packages, *platform);
    if (!package)
        return std::optional<Release>();
    // Runs before the version comparison, so a malformed entry is an error even when its release
    // is older than the running one.
    if (!package_acceptable(*package, expected_file))
        return fail(std::string(kPackageInvalid));
    if (compare_precedence(*version, running) <= 0)
        return std::optional<Release>();
    return std::optional<Release>(
        Release{std::move(*version), std::move(package->file), std::move(package->sha256), package->bytes});
}

}  // namespace orvane::desktop::updates
