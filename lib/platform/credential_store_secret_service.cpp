// The credential store on the Secret Service (gnome-keyring, KWallet, KeePassXC), through
// libsecret, the only file that includes it.
//
// Quirks worth knowing:
// - The service lives on the D-Bus session bus; without a session bus (a plain SSH login,
//   a system service) every call fails, and that is reported, never papered over.
// - Items are matched on the "service" and "user" attributes only, whatever schema name
//   they were stored under, so entries written by other tools (secret-tool) are found too.
//   New items are stored under the generic schema.
// - A locked collection reads as an error from the store ("unavailable"), not as a missing
//   entry; unlocking is the desktop's business (it may prompt).
// - libsecret keeps secret values in memory that it wipes when released; our copies live in
//   SecretBuffers.
// - libsecret connects to the bus once per process and keeps the connection.
// - libsecret is opened on first use (secret_service_loader.hpp), so its calls go through a
//   table; the variadic attribute forms are reached through their va_list twins.
#include "platform/credential_store.hpp"

#include "platform/secret_service_loader.hpp"

#include <cstdarg>

#include <string>

namespace orvane::platform {
namespace {

const SecretSchema kSchema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// Owns a GError and turns it into our error.
struct GErrorHolder {
    const SecretApi& lib;
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error != nullptr)
            lib.error_free(error);
    }
    Error to_error(std::string_view what) const {
        std::string text(what);
        if (error != nullptr)
            text += std::string(": ") + error->message;
        return Error{std::move(text)};
    }
};

struct SecretValueRef {
    const SecretApi& lib;
    SecretValue* value = nullptr;
    ~SecretValueRef() {
        if (value != nullptr)
            lib.value_unref(value);
    }
};

struct AttributesRef {
    const SecretApi& lib;
    GHashTable* table = nullptr;
    ~AttributesRef() {
        if (table != nullptr)
            lib.hash_table_unref(table);
    }
};

struct ItemListRef {
    const SecretApi& lib;
    GList* items = nullptr;
    ~ItemListRef() { lib.list_free_full(items, lib.object_unref); }
};

// The attribute table of name/value pairs ending with a null, as libsecret's variadic
// calls take them.
GHashTable* build_attributes(const SecretApi* lib, ...) {
    va_list args;
    va_start(args, lib);
    GHashTable* table = lib->attributes_buildv(&kSchema, args);
    va_end(args);
    return table;
}

// libsecret is opened on first use; without it every operation says so.
Result<const SecretApi*> library() {
    std::string why;
    if (const SecretApi* api = secret_api(&why))
        return api;
    return fail("credential store: " + why);
}

}  // namespace

Result<std::optional<core::SecretBuffer>> read_credential(std::string_view service, std::string_view user) {
    auto lib = library();
    if (!lib)
        return std::unexpected(lib.error());
    const std::string service_text(service), user_text(user);
    AttributesRef attributes{
        **lib, build_attributes(*lib, "service", service_text.c_str(), "user", user_text.c_str(), nullptr)};
    GErrorHolder error{**lib};
    SecretValueRef found{**lib,
                         (*lib)->password_lookupv_binary_sync(&kSchema, attributes.table, nullptr, &error.error)};
    if (error.error != nullptr)
        return std::unexpected(error.to_error("credential store"));
    if (found.value == nullptr)
        return std::optional<core::SecretBuffer>{};
    gsize length = 0;
    const gchar* bytes = (*lib)->value_get(found.value, &length);
    return std::optional<core::SecretBuffer>(core::SecretBuffer(std::string_view(bytes, length)));
}

Result<void> write_credential(std::string_view service, std::string_view user, std::string_view label,
                              std::string_view secret) {
    auto lib = library();
    if (!lib)
        return std::unexpected(lib.error());
    const SecretApi& api = **lib;
    const std::string service_text(service), user_text(user), label_text(label);
    SecretValueRef value{api,
                         api.value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream")};
    AttributesRef attributes{
        api, build_attributes(&api, "service", service_text.c_str(), "user", user_text.c_str(), nullptr)};
    GErrorHolder error{api};
    ItemListRef existing{
        api, api.service_search_sync(nullptr, &kSchema, attributes.table, SECRET_SEARCH_NONE, nullptr, &error.error)};
    if (error.error != nullptr)
        return std::unexpected(error.to_error("credential store"));
    if (existing.items != nullptr) {
        // Rewrite in place: the item keeps its label and attributes.
        auto* item = static_cast<SecretItem*>(existing.items->data);
        if (!api.item_set_secret_sync(item, value.value, nullptr, &error.error))
            return std::unexpected(error.to_error("credential store"));
        return {};
    }
    if (!api.service_store_sync(nullptr, &kSchema, attributes.table, SECRET_COLLECTION_DEFAULT, label_text.c_str(),
                                value.value, nullptr, &error.error))
        return std::unexpected(error.to_error("credential store"));
    return {};
}

Result<void> erase_credential(std::string_view service, std::string_view user) {
    auto lib = library();
    if (!lib)
        return std::unexpected(lib.error());
    const SecretApi& api = **lib;
    const std::string service_text(service), user_text(user);
    AttributesRef attributes{
        api, build_attributes(&api, "service", service_text.c_str(), "user", user_text.c_str(), nullptr)};
    GErrorHolder error{api};
    api.password_clearv_sync(&kSchema, attributes.table, nullptr, &error.error);
    if (error.error != nullptr)
        return std::unexpected(error.to_error("credential store"));
    return {};
}

}  // namespace orvane::platform
