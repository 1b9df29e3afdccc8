// tests/support/release_signer.py for GoogleTest: a key pair made with the openssl command
// and signatures made with it, independent of the program's own code.
#pragma once
#include "support/temp_folder.hpp"

#include <string>
#include <string_view>

namespace orvane::test {

class ReleaseSigner {
public:
    ReleaseSigner();  // a failure is reported to GoogleTest and leaves public_key() empty

    const std::string& public_key() const { return public_key_; }  // 64 hex digits
    std::string sign_base64(std::string_view manifest) const;
    // {"manifest": base64, "signature": base64} over exactly these bytes.
    std::string catalog(std::string_view manifest) const;

private:
    TempFolder folder_{"orvane-signer-"};
    std::string public_key_;
};

// The manifest of one Windows installer, as the release process writes it.
std::string release_manifest(std::string_view version, std::string_view installer);

}  // namespace orvane::test
