// A private keyring for tests: gnome-keyring's Secret Service on a D-Bus session bus of its
// own, in a temporary HOME and XDG_RUNTIME_DIR, unlocked with a throwaway password; it never
// touches the developer's keyring. The bus runs from a config that only listens in the
// temporary folder and activates no services. Everything is ended by pid and the folder
// removed when the session is destroyed. The Python twin is tests/support/keyring_session.py.
//
// libsecret connects to the session bus once per process and keeps that connection, so a
// test process uses one keyring for all its tests and points itself at it before the first
// credential-store call:
//
//     TEST(KeyStore, Something) {
//         auto& keyring = orvane::test::shared_keyring();   // started on first use
//         ASSERT_TRUE(keyring.ok());
//         keyring.clear(kAppId, "device-token");            // no item left by earlier tests
//         ... orvane::api::store_api_key(...) ...
//         auto seen = keyring.secret_tool({"lookup", "service", "example.orvane.veltra",
//                                          "user", "device-token"});
//     }
//
// Child processes reach the same keyring through `environment()`.
#pragma once
#include "core/result.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

class KeyringSession {
public:
    // Starts the bus and the keyring and waits until the default collection is ready. A
    // failure is reported to GoogleTest and leaves ok() false.
    KeyringSession();
    ~KeyringSession();
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    bool ok() const { return (adopted_ || child_.has_value()) && !bus_address_.empty(); }
    const std::string& bus_address() const { return bus_address_; }
    const std::filesystem::path& folder() const { return folder_; }

    // HOME, XDG_* and DBUS_SESSION_BUS_ADDRESS of this keyring over the inherited
    // environment: what a child process needs to use it instead of the user's.
    platform::Environment environment() const;

    // Points this process's session bus at the keyring, and its future children at it too.
    // Call before the process first uses the credential store.
    void use_in_this_process() const;

    // Runs secret-tool (an independent client of the same store) with `args`.
    Result<platform::ProcessResult> secret_tool(const std::vector<std::string>& args,
                                                std::optional<std::string_view> input = std::nullopt) const;

    // Removes every item stored for (service, user), whatever tool stored it.
    void clear(std::string_view service, std::string_view user) const;

private:
    friend KeyringSession& shared_keyring();
    KeyringSession(std::filesystem::path folder, std::string bus_address);  // adopts
    bool wait_until_ready() const;

    std::optional<TempFolder> owned_folder_;  // none when adopted
    std::filesystem::path folder_;
    std::string bus_address_;
    std::optional<platform::Child> child_;
    bool adopted_ = false;
};

// The process's keyring, started on first use and ended when the process exits; the
// process's session bus points at it from then on. A child process of such a process (a
// death test, a re-run of the test binary) adopts its parent's keyring instead.
KeyringSession& shared_keyring();

}  // namespace orvane::test
