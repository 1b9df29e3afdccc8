/*
 * Drives check_catalog_body with catalogues built as text and signed on the spot, then compares
 * the offered version and file, "none", or the exact error text. Small helpers assemble package
 * and manifest JSON from raw pieces, so a case can bend one value and leave the rest valid. The
 * fixture signs a manifest and checks it with the matching key, which lets faults behind the
 * signature step show. Other cases build the outer record by hand to break the steps before it.
 */
#include "desktop/src/updates/catalog.hpp"

#include "core/base64.hpp"
#include "core/product.hpp"
#include "support/release_signer.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::updates {
namespace {

// Only the digest's shape is checked here, 64 hex digits, so a constant string will do.
const std::string kSha(64, 'a');

// The byte count is pasted in as text, so a case can give limits such as "0" or "268435457". An
// empty file stands for the name the check expects; that path dereferences the parsed version, so
// the version must then be valid.
std::string package_json(std::string_view version, std::string_view sha = kSha, std::string_view bytes = "10",
                         std::string_view file = {}) {
    const std::string name = file.empty() ? installer_name("windows-x64", *parse_version(version)) : std::string(file);
    return R"({"file":")" + name + R"(","sha256":")" + std::string(sha) + R"(","bytes":)" + std::string(bytes) + "}";
}

// Packages and schema go in unquoted and must be JSON themselves; the version is quoted but not
// escaped.
std::string manifest_json(std::string_view version, std::string_view packages, std::string_view schema = "1") {
    return R"({"schema":)" + std::string(schema) + R"(,"version":")" + std::string(version) + R"(","packages":)" +
           std::string(packages) + "}";
}

std::string windows(std::string_view version, std::string_view sha = kSha, std::string_view bytes = "10",
                    std::string_view file = {}) {
    return manifest_json(version, R"({"windows-x64":)" + package_json(version, sha, bytes, file) + "}");
}

// One signer serves the whole suite: it is created before the first case and deleted after the
// last, so signing and checking use the same key.
class Catalog : public testing::Test {
protected:
    static void SetUpTestSuite() { signer_ = new test::ReleaseSigner; }
    static void TearDownTestSuite() { delete signer_; }

    // What the check answers for a catalogue body: the offered version and file, "none", or
    // the error's text.
    static std::string outcome(std::string_view body, std::optional<std::string_view> platform = "windows-x64") {
        auto release = check_catalog_body(body, signer_->public_key(), *parse_version("0.1.13"), platform);
        if (!release)
            return release.error().text;
        // Two layers are unwrapped in turn: the outer result holds an error, the inner optional is
        // empty when there is no offer.
        if (!*release)
            return "none";
        return (*release)->version.core_text() + " " + (*release)->file;
    }
    static std::string signed_outcome(std::string_view manifest) { return outcome(signer_->catalog(manifest)); }

    static test::ReleaseSigner* signer_;
};
test::ReleaseSigner* Catalog::signer_ = nullptr;

// The running version is 0.1.13. The 0.1.9 case is the telling one: compared as text, "9" would
// rank above "13" and an older release would be offered.
TEST_F(Catalog, OffersOnlyANewerReleaseComparingNumbersAsNumbers) {
    struct Case {
        std::string_view version, outcome;
    } cases[] = {
        {"0.1.14", "0.1.14 orvane-veltra-windows-x64-0.1.14-preview1-setup.exe"},
        {"0.2.0", "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"},
        {"1.0.0", "1.0.0 orvane-veltra-windows-x64-1.0.0-preview1-setup.exe"},
        {"0.1.13", "none"},
        {"0.1.9", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signed_outcome(windows(c.version)), c.outcome) << c.version;
    // A newer version with an entry only for another platform is no offer, not an error.
    EXPECT_EQ(signed_outcome(manifest_json("0.2.0", R"({"linux-x64":)" + package_json("0.2.0") + "}")), "none");
}

// Each manifest is properly signed, so the expected text comes from a later step. Columns count up
// to the last character the reader took: in {"schema":256 the 6 is column 13. The linux-x64 case
// shows that entries of other platforms must be complete too. Version 0.1.0 with 0 bytes is older
// than the running one and still fails, because the package is judged first.
TEST_F(Catalog, ChecksTheManifestAfterTheSignatureAndThePackageEvenWithoutAnUpdate) {
    struct Case {
        std::string manifest;
        std::string_view outcome;
    } cases[] = {
        {R"({"schema":1,"version":"0.2.0","packages":{},"extra":1})",
         "unknown field `extra`, expected one of `schema`, `version`, `packages` at line 1 column 51"},
        {manifest_json("0.2.0", "{}", "256"), "invalid value: integer `256`, expected u8 at line 1 column 13"},
        {manifest_json("0.2.0", R"({"windows-x64":{"file":"x","sha256":"x","bytes":-1}})"),
         "invalid value: integer `-1`, expected u64 at line 1 column 91"},
        {manifest_json("0.2.0", R"({"linux-x64":{"file":"x"}})"), "missing field `sha256` at line 1 column 66"},
        {R"(["1",1,{}])", "invalid type: string \"1\", expected u8 at line 1 column 4"},
        {manifest_json("0.2.0", "{}", "2"), "Неподдерживаемый формат выпуска Veltra"},
        {manifest_json("1.2.3-beta.1", "{}"), "Неподдерживаемый формат выпуска Veltra"},
        {manifest_json("1.2.3+build5", "{}"), "Неподдерживаемый формат выпуска Veltra"},
        {manifest_json("v1.2.3", "{}"), "unexpected character 'v' in major version number"},
        {manifest_json("1.2", "{}"), "unexpected end of version text in patch version number"},
        {windows("0.1.0", kSha, "0"), "Недопустимый пакет в каталоге обновлений"},
        {windows("0.2.0", kSha, "268435456"), "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"},
        {windows("0.2.0", kSha, "268435457"), "Недопустимый пакет в каталоге обновлений"},
        {windows("0.2.0", std::string(63, 'a')), "Недопустимый пакет в каталоге обновлений"},
        {windows("0.2.0", std::string(65, 'a')), "Недопустимый пакет в каталоге обновлений"},
        {windows("0.2.0", std::string(63, 'a') + "g"), "Недопустимый пакет в каталоге обновлений"},
        {windows("0.2.0", std::string(64, 'F')), "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"},
        {windows("0.2.0", kSha, "10", "Orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"),
         "Недопустимый пакет в каталоге обновлений"},
        {windows("0.2.0", kSha, "10", "orvane-veltra-windows-x64-0.2.0-preview1-setup.exe "),
         "Недопустимый пакет в каталоге обновлений"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signed_outcome(c.manifest), c.outcome) << c.manifest;
}

TEST_F(Catalog, RefusesTheOuterRecordBase64AndSignatureWithTheirOwnTexts) {
    const std::string manifest = windows("0.2.0");
    // The manifest is 206 bytes, two more than a multiple of three, so its Base64 ends in one "=".
    // The case that cuts at "=" relies on this: without padding, find would return npos and the
    // text would stay whole.
    const std::string manifest64 = core::base64_encode(manifest);
    // 64 bytes encode to 88 characters ending in "==", which the case dropping two characters
    // removes.
    const std::string signature64 = signer_->sign_base64(manifest);
    // The strings are pasted in without escaping, so the backslash and n added to one manifest
    // reach the decoder as a real newline.
    auto body = [](std::string_view m, std::string_view s) {
        return R"({"manifest":")" + std::string(m) + R"(","signature":")" + std::string(s) + R"("})";
    };
    // A well-formed manifest that the signature does not cover, so the refusal can only come from
    // verification.
    const std::string respaced = R"({"schema":1, "version":"0.2.0","packages":{}})";
    // The full 64 bytes; the table cuts them to 63 or appends a zero byte. Both encode as valid
    // Base64, which leaves the wrong length for the signature check to refuse.
    const std::string short_signature = *core::base64_decode(signature64);
    struct Case {
        std::string body;
        std::string_view outcome;
    } cases[] = {
        {body(manifest64, signature64), "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"},
        {"  [\"" + manifest64 + "\",\"" + signature64 + "\"]\n",
         "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"},
        {R"({"signature":")" + signature64 + R"(","manifest":")" + manifest64 + R"("})",
         "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe"},
        {R"({"manifest":")" + manifest64 + R"(","signature":")" + signature64 + R"(","key":"x"})",
         "Недопустимый каталог обновлений"},
        {R"({"manifest":")" + manifest64 + R"(","manifest":")" + manifest64 + R"(","signature":")" + signature64 +
             "\"}",
         "Недопустимый каталог обновлений"},
        {R"({"manifest":")" + manifest64 + R"("})", "Недопустимый каталог обновлений"},
        {R"({"manifest":1,"signature":")" + signature64 + R"("})", "Недопустимый каталог обновлений"},
        {body(manifest64, signature64) + "x", "Недопустимый каталог обновлений"},
        {"not json", "Недопустимый каталог обновлений"},
        {body(manifest64.substr(0, manifest64.find('=')), signature64), "Invalid padding"},
        {body(manifest64, signature64.substr(0, signature64.size() - 2)), "Invalid padding"},
        {body("*" + manifest64.substr(1), signature64), "Invalid character"},
        {body(manifest64 + "\\n", signature64), "Invalid padding"},
        {body(core::base64_encode(respaced), signature64), "Подпись каталога обновлений не прошла проверку"},
        {body(manifest64, core::base64_encode(short_signature.substr(0, 63))),
         "Подпись каталога обновлений не прошла проверку"},
        {body(manifest64, core::base64_encode(short_signature + '\0')),
         "Подпись каталога обновлений не прошла проверку"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.body), c.outcome) << c.body;
}

TEST_F(Catalog, LimitsItsSizeAndNeedsAPlatformWithAnInstaller) {
    const std::string catalog = signer_->catalog(windows("0.2.0"));
    // Trailing spaces are legal around JSON, so the padded body is exactly 16384 bytes and still
    // valid; one more space crosses the limit. The catalogue itself must be shorter than the
    // limit, or the subtraction wraps.
    const std::string full = catalog + std::string(kMaxCatalogBytes - catalog.size(), ' ');
    EXPECT_EQ(outcome(full), "0.2.0 orvane-veltra-windows-x64-0.2.0-preview1-setup.exe");
    EXPECT_EQ(outcome(full + " "), "Превышен размер каталога обновлений");
    // Without an installer name for this platform even a catalogue without an update fails.
    EXPECT_EQ(outcome(catalog, std::nullopt), "Эта платформа пока не поддерживается");
    EXPECT_EQ(outcome(signer_->catalog(windows("0.1.0")), std::nullopt), "Эта платформа пока не поддерживается");
    // Schema 3 is reported before the missing platform, which pins the order of the two checks.
    EXPECT_EQ(outcome(signer_->catalog(manifest_json("0.2.0", "{}", "3")), std::nullopt),
              "Неподдерживаемый формат выпуска Veltra");
}

TEST(CatalogKey, TheBuildsKeyIsReadAndABadKeyIsAnError) {
    const auto running = *parse_version("0.1.13");
    // The build's key has no known private half: a catalogue signed by anyone is refused.
    test::ReleaseSigner other;
    const std::string catalog = other.catalog(windows("0.2.0"));
    // The expected text also proves that the key with its newline was decoded, since a key error
    // would have returned earlier.
    EXPECT_EQ(
        check_catalog_body(catalog, std::string(product::kUpdatePublicKey) + "\n", running, "windows-x64").error().text,
        "Подпись каталога обновлений не прошла проверку");
    EXPECT_EQ(check_catalog_body(catalog, " " + other.public_key() + "\n", running, "windows-x64").value()->file,
              "orvane-veltra-windows-x64-0.2.0-preview1-setup.exe");
    // Dropping two hex digits leaves 31 bytes, which still decode but fail the length check.
    EXPECT_FALSE(check_catalog_body(catalog, other.public_key().substr(2), running, "windows-x64"));
}

}  // namespace
}  // namespace orvane::desktop::updates
