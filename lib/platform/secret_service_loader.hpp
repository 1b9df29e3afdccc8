// libsecret (and with it GLib, GObject, GIO and libgcrypt, about 15 libraries and GObject's
// start-up) opened on the first use of the credential store rather than at start-up. The
// functions are called through this table, not under their own names, so that a program
// which also links GLib itself (the desktop) keeps its own GLib calls untouched.
#pragma once
#include <libsecret/secret.h>

#include <string>

namespace orvane::platform {

struct SecretApi {
    decltype(&::g_error_free) error_free;
    decltype(&::g_hash_table_unref) hash_table_unref;
    decltype(&::g_list_free_full) list_free_full;
    decltype(&::g_object_unref) object_unref;
    decltype(&::secret_value_new) value_new;
    decltype(&::secret_value_get) value_get;
    decltype(&::secret_value_unref) value_unref;
    decltype(&::secret_attributes_buildv) attributes_buildv;
    decltype(&::secret_service_search_sync) service_search_sync;
    decltype(&::secret_item_set_secret_sync) item_set_secret_sync;
    decltype(&::secret_service_store_sync) service_store_sync;
    decltype(&::secret_password_lookupv_binary_sync) password_lookupv_binary_sync;
    decltype(&::secret_password_clearv_sync) password_clearv_sync;
};

// The table, loading libsecret on the first call; null when it or one of the functions
// cannot be found, with the loader's text in `why`.
const SecretApi* secret_api(std::string* why);

}  // namespace orvane::platform
