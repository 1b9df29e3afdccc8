// The update catalogue: a small JSON file on the release site that carries a manifest (which
// release, which installer, its size and SHA-256) and an Ed25519 signature over exactly the
// manifest's bytes. Nothing in the manifest is read before the signature holds.
//
// Everything here works on bytes already fetched, so it is the same code whether the
// catalogue came from the release site or from a fuzzer.
#pragma once
#include "core/json.hpp"
#include "desktop/src/updates/semver.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::updates {

inline constexpr std::string_view kCatalogFile = "veltra-update-v1.json";
inline constexpr std::size_t kMaxCatalogBytes = 16384;
inline constexpr std::uint64_t kMaxInstallerBytes = 268435456;  // 256 MiB

inline constexpr std::string_view kCatalogTooLarge = "Превышен размер каталога обновлений";
inline constexpr std::string_view kCatalogInvalid = "Недопустимый каталог обновлений";
inline constexpr std::string_view kSignatureRefused = "Подпись каталога обновлений не прошла проверку";
inline constexpr std::string_view kReleaseFormatUnsupported = "Неподдерживаемый формат выпуска Veltra";
inline constexpr std::string_view kPackageInvalid = "Недопустимый пакет в каталоге обновлений";
inline constexpr std::string_view kPlatformUnsupported = "Эта платформа пока не поддерживается";

struct SignedCatalog {
    std::string manifest;   // canonical standard Base64 of the manifest's bytes
    std::string signature;  // canonical standard Base64 of the 64-byte signature
};

struct Package {
    std::string file;
    std::string sha256;  // 64 hex digits, either case
    std::uint64_t bytes = 0;
};

struct Manifest {
    std::uint8_t schema = 0;
    std::string version;
    std::map<std::string, Package> packages;  // platform entry ("windows-x64") to installer
};

// A newer release for this platform, as the catalogue check accepted it.
struct Release {
    Version version;
    std::string file;
    std::string sha256;
    std::uint64_t bytes = 0;
};

constexpr auto json_shape(core::json::Of<SignedCatalog>) {
    using core::json::field;
    return core::json::record<SignedCatalog>("struct SignedCatalog", field("manifest", &SignedCatalog::manifest),
                                             field("signature", &SignedCatalog::signature))
        .refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Package>) {
    using core::json::field;
    return core::json::record<Package>("struct Package", field("file", &Package::file),
                                       field("sha256", &Package::sha256), field("bytes", &Package::bytes))
        .refuse_unknown();
}
constexpr auto json_shape(core::json::Of<Manifest>) {
    using core::json::field;
    return core::json::record<Manifest>("struct Manifest", field("schema", &Manifest::schema),
                                        field("version", &Manifest::version), field("packages", &Manifest::packages))
        .refuse_unknown();
}

// The manifest's bytes as its record, with the JSON reader's own error texts.
Result<Manifest> read_manifest(std::string_view bytes);

// Takes the entry of `platform` out of the package map.
std::optional<Package> find_platform_package(std::map<std::string, Package>& packages, std::string_view platform);

// The installer's file name for `platform` and a release version:
// "orvane-veltra-windows-x64-1.2.3-preview1-setup.exe".
std::string installer_name(std::string_view platform, const Version& version);

// Checks a catalogue body (read up to kMaxCatalogBytes + 1 bytes) against the public key
// (64 hex digits, white space around them ignored): size, record, Base64, signature, manifest,
// version, format, the platform's entry, then the version against `running`. Answers the
// release when it is newer, none when there is nothing newer or no entry for `platform`, or
// the first fault's text. Without a platform (one that has no installer) a catalogue that
// passes everything else ends in kPlatformUnsupported.
Result<std::optional<Release>> check_catalog_body(std::string_view body, std::string_view public_key,
                                                  const Version& running, std::optional<std::string_view> platform);

}  // namespace orvane::desktop::updates
