// A system library opened on first use rather than at start-up. The network and keyring
// libraries bring long chains of their own (libcurl: TLS, Kerberos, LDAP, SSH, ...; libsecret:
// GLib, GObject, GIO, libgcrypt): mapping them before main cost about 15 ms on every start,
// also of commands that never talk to the cloud or the keyring. SHA-256 opens libcrypto the
// same way.
#pragma once
#include <string>

namespace orvane::platform {

// Opens `name` (a soname such as "libcurl.so.4") once per process, the first time any of its
// symbols is asked for. Null when the library or the symbol cannot be found; `error` then
// holds the loader's text.
void* library_symbol(const char* library, const char* symbol, std::string* error = nullptr);

}  // namespace orvane::platform
