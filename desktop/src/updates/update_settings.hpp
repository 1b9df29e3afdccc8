// Where updates come from and what they are checked against. The program takes the build's
// values; tests pass their own (a release site of their own, a key whose private half they
// hold, the "windows-x64" platform entry).
#pragma once
#include "core/product.hpp"
#include "core/test_hooks.hpp"
#include "net/http_client.hpp"

#include <optional>
#include <string>

namespace orvane::desktop::updates {

struct UpdateSettings {
    std::string release_base;     // "https://…/releases/cli/": a file's address is this and its name
    std::string public_key;       // the catalogue's Ed25519 key, 64 hex digits
    std::string running_version;  // this program's version, "0.1.13"
    // The catalogue's entry for this platform, whose installer the program may save. None
    // here: the only installer is the Windows one.
    std::optional<std::string> platform;
    net::HttpOptions http;  // connection details; the update fetches set their own limits
};

// The build's settings. In builds with test hooks, ORVANE_TEST_UPDATE_KEY (64 hex digits)
// replaces the key and names the "windows-x64" entry, so a test can sign a catalogue that the
// real program accepts.
inline UpdateSettings production_update_settings() {
    UpdateSettings settings{std::string(product::kReleaseSite),
                            std::string(product::kUpdatePublicKey),
                            std::string(product::kDesktopVersion),
                            std::nullopt,
                            {}};
    if (auto key = test_hooks::get("UPDATE_KEY")) {
        settings.public_key = *key;
        settings.platform = "windows-x64";
    }
    return settings;
}

}  // namespace orvane::desktop::updates
