/*
 * Fills one table of function pointers by looking each name up in libsecret at run time, and hands
 * every caller the same result. The first call to secret_api does the whole lookup inside a static
 * initialiser, which other threads wait for. Both outcomes last for the life of the process: a
 * failed load is not tried again, and its text is kept for later callers.
 */
#include "platform/secret_service_loader.hpp"

#include "platform/shared_library.hpp"

#include <mutex>

namespace orvane::platform {
namespace {

constexpr const char* kLibrary = "libsecret-1.so.0";

template <typename Function>
bool resolve(Function& slot, const char* name, std::string& why) {
    // The cast takes its type from the table's field, so the compiler cannot notice a name that
    // belongs to another function; field and name must be kept in step.
    slot = reinterpret_cast<Function>(library_symbol(kLibrary, name, &why));
    return slot != nullptr;
}

}  // namespace

const SecretApi* secret_api(std::string* why) {
    // Declared before `api`, whose initialiser writes to it, and static so that calls after the
    // first can still report the reason.
    static std::string failure;
    static const SecretApi* api = [] {
        static SecretApi table{};
        // GLib's functions are found through libsecret's own dependencies.
        const bool loaded =
            resolve(table.error_free, "g_error_free", failure) &&
            resolve(table.hash_table_unref, "g_hash_table_unref", failure) &&
            resolve(table.list_free_full, "g_list_free_full", failure) &&
            resolve(table.object_unref, "g_object_unref", failure) &&
            resolve(table.value_new, "secret_value_new", failure) &&
            resolve(table.value_get, "secret_value_get", failure) &&
            resolve(table.value_unref, "secret_value_unref", failure) &&
            resolve(table.attributes_buildv, "secret_attributes_buildv", failure) &&
            resolve(table.service_search_sync, "secret_service_search_sync", failure) &&
            resolve(table.item_set_secret_sync, "secret_item_set_secret_sync", failure) &&
            resolve(table.service_store_sync, "secret_service_store_sync", failure) &&
            resolve(table.password_lookupv_binary_sync, "secret_password_lookupv_binary_sync", failure) &&
            resolve(table.password_clearv_sync, "secret_password_clearv_sync", failure);
        // One missing function rejects the whole table, so callers need not test single fields.
        // The && chain stops at the first failure, which is the one `failure` describes.
        return loaded ? &table : nullptr;
    }();
    if (api == nullptr && why != nullptr)
        *why = failure;
    return api;
}

}  // namespace orvane::platform
