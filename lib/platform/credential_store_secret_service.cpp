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
#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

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
    GError* error = nullptr;
    ~GErrorHolder() {
        if (error != nullptr) g_error_free(error);
    }
    Error to_error(std::string_view what) const {
        std::string text(what);
        if (error != nullptr) text += std::string(": ") + error->message;
        return Error{std::move(text)};
    }
};

struct SecretValueRef {
    SecretValue* value = nullptr;
    ~SecretValueRef() {
        if (value != nullptr) secret_value_unref(value);
    }
};

struct AttributesRef {
    GHashTable* table = nullptr;
    ~AttributesRef() {
        if (table != nullptr) g_hash_table_unref(table);
    }
};

struct ItemListRef {
    GList* items = nullptr;
    ~ItemListRef() { g_list_free_full(items, g_object_unref); }
};

}  // namespace

Result<std::optional<core::SecretBuffer>> read_credential(std::string_view service,
                                                          std::string_view user) {
    const std::string service_text(service), user_text(user);
    GErrorHolder error;
    SecretValueRef found{secret_password_lookup_binary_sync(
        &kSchema, nullptr, &error.error, "service", service_text.c_str(), "user",
        user_text.c_str(), nullptr)};
    if (error.error != nullptr) return std::unexpected(error.to_error("credential store"));
    if (found.value == nullptr) return std::optional<core::SecretBuffer>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(found.value, &length);
    return std::optional<core::SecretBuffer>(core::SecretBuffer(std::string_view(bytes, length)));
}

Result<void> write_credential(std::string_view service, std::string_view user,
                              std::string_view label, std::string_view secret) {
    const std::string service_text(service), user_text(user), label_text(label);
    SecretValueRef value{secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          "application/octet-stream")};
    AttributesRef attributes{secret_attributes_build(&kSchema, "service", service_text.c_str(),
                                                     "user", user_text.c_str(), nullptr)};
    GErrorHolder error;
    ItemListRef existing{secret_service_search_sync(nullptr, &kSchema, attributes.table,
                                                    SECRET_SEARCH_NONE, nullptr, &error.error)};
    if (error.error != nullptr) return std::unexpected(error.to_error("credential store"));
    if (existing.items != nullptr) {
        // Rewrite in place: the item keeps its label and attributes.
        auto* item = static_cast<SecretItem*>(existing.items->data);
        if (!secret_item_set_secret_sync(item, value.value, nullptr, &error.error))
            return std::unexpected(error.to_error("credential store"));
        return {};
    }
    if (!secret_service_store_sync(nullptr, &kSchema, attributes.table, SECRET_COLLECTION_DEFAULT,
                                   label_text.c_str(), value.value, nullptr, &error.error))
        return std::unexpected(error.to_error("credential store"));
    return {};
}

Result<void> erase_credential(std::string_view service, std::string_view user) {
    const std::string service_text(service), user_text(user);
    GErrorHolder error;
    secret_password_clear_sync(&kSchema, nullptr, &error.error, "service", service_text.c_str(),
                               "user", user_text.c_str(), nullptr);
    if (error.error != nullptr) return std::unexpected(error.to_error("credential store"));
    return {};
}

}  // namespace orvane::platform
