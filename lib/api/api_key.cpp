/*
 * Loads, checks, stores and deletes the device's API key, converting between the text used in the
 * program and the UTF-16 blob held by the platform's credential store. Both sources of a key end
 * in check_key_format, and storing begins with it, so a key handed out or written has the one
 * accepted form. A failure of the store is reported by a fixed text for the operation, and the
 * platform's own error is dropped.
 */
#include "api/api_key.hpp"

#include "core/product.hpp"
#include "core/utf8.hpp"
#include "platform/credential_store.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace orvane::api {
namespace {

constexpr std::size_t kKeyBodyLength = 43;
constexpr std::string_view kUser = "device-token";

// The store entry: the user "device-token" under the application id, labelled as the
// Windows credential's target name is ("device-token." + application id).
std::string entry_label() { return std::string(kUser) + "." + std::string(product::kAppId); }

bool is_key_char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The key as UTF-16 little-endian code units (the store's blob form). The key is ASCII
// once checked, so each character is one unit.
core::SecretBuffer to_utf16le(std::string_view key) {
    // Only the low byte of each unit is written below; the high bytes rely on resize filling with
    // zeros. 'A' becomes 41 00.
    core::SecretBuffer blob;
    blob.resize(key.size() * 2);
    for (std::size_t i = 0; i < key.size(); ++i)
        blob.data()[2 * i] = key[i];
    return blob;
}

// The blob decoded from UTF-16 little-endian into UTF-8; none for an odd length or an
// unpaired surrogate.
std::optional<core::SecretBuffer> from_utf16le(std::string_view blob) {
    if (blob.size() % 2 != 0)
        return std::nullopt;
    core::SecretBuffer text;
    // One unit (2 bytes) gives at most 3 bytes of UTF-8 and a surrogate pair (4 bytes) gives 4, so
    // this is enough for any blob and the text need not grow while it holds a key.
    text.reserve(blob.size() * 3 / 2);
    std::string encoded;
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(blob[2 * i]) |
                                     static_cast<unsigned char>(blob[2 * i + 1]) << 8);
    };
    const std::size_t units = blob.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t code_point = unit(i);
        if (code_point >= 0xDC00 && code_point <= 0xDFFF)
            return std::nullopt;
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            if (i + 1 >= units || unit(i + 1) < 0xDC00 || unit(i + 1) > 0xDFFF)
                return std::nullopt;
            // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second
            // unit is used up here, hence the extra step of i.
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        core::append_utf8(encoded, code_point);
        text.append(encoded);
        // The next round appends to the same string, so it has to be empty again as well as wiped.
        core::wipe(encoded);
    }
    return text;
}

}  // namespace

Result<core::SecretBuffer> check_key_format(core::SecretBuffer text) {
    const std::string_view key = text.view();
    // The length is counted in bytes, so a text with the right number of characters but a
    // multi-byte one among them is already too long.
    bool ok = key.size() == product::kKeyPrefix.size() + kKeyBodyLength && key.starts_with(product::kKeyPrefix);
    for (unsigned char c : key)
        ok = ok && is_key_char(c);
    if (ok)
        return text;
    text.clear();
    return fail(std::string(kKeyFormatError));
}

std::optional<std::string_view> api_key_variable() {
    const char* value = std::getenv("ORVANE_API_KEY");
    if (value == nullptr)
        return std::nullopt;
    // The view points into the process environment and holds only until the variable is changed,
    // which is why load_api_key copies it into a buffer of its own.
    return std::string_view(value);
}

Result<core::SecretBuffer> load_api_key() {
    if (auto value = api_key_variable()) {
        core::SecretBuffer key{*value};
        if (!core::is_valid_utf8(key.view()))
            return fail(std::string(kKeyFormatError));
        return check_key_format(std::move(key));
    }
    auto blob = platform::read_credential(product::kAppId, kUser);
    // An unreadable store and an absent entry give the same text, as does a blob that cannot be
    // decoded.
    if (!blob || !*blob)
        return fail(std::string(kKeyNotFound));
    auto text = from_utf16le((*blob)->view());
    if (!text)
        return fail(std::string(kKeyNotFound));
    return check_key_format(std::move(*text));
}

Result<void> store_api_key(std::string_view key) {
    auto checked = check_key_format(core::SecretBuffer(key));
    if (!checked)
        return std::unexpected(checked.error());
    const core::SecretBuffer blob = to_utf16le(checked->view());
    if (!platform::write_credential(product::kAppId, kUser, entry_label(), blob.view()))
        return fail(std::string(kKeyStoreUnavailable));
    return {};
}

Result<void> delete_api_key() {
    // Only the store entry is touched; a key in ORVANE_API_KEY still loads afterwards.
    if (!platform::erase_credential(product::kAppId, kUser))
        return fail(std::string(kKeyDeleteFailed));
    return {};
}

}  // namespace orvane::api
