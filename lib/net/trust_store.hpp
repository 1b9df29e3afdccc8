// The certificate authorities a TLS connection of the HTTP client trusts, kept warm for the
// whole process. Parsing the system bundle costs about 60 ms of CPU under OpenSSL 3, and
// libcurl would parse it again for every new TLS connection: its own CA cache is off once
// a CA folder is configured (as Debian's libcurl is) or an SSL context hook is set. Here
// each set of CAs is parsed once, shared by the SSL contexts of every connection, and parsed
// again after 24 hours (libcurl's own cache age), so a long-lived daemon sees updated CAs.
#pragma once
#include <optional>
#include <string>

namespace orvane::net {

// Gives the OpenSSL context `ssl_ctx` the shared store of the system's CAs (where libcurl
// would look for them) plus the PEM file `extra_ca_file`, when given. False when a CA file
// cannot be read; nothing is cached then, so the next connection tries again.
bool use_trust_store(void* ssl_ctx, const std::optional<std::string>& extra_ca_file);

}  // namespace orvane::net
