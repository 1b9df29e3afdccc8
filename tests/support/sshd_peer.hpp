// tests/support/sshd_peer.py as a child process: Debian's sshd on a free loopback port with
// keys made for the run, for SSH clients under test. ssh takes ~/.ssh from the user's
// passwd entry, not from $HOME, so clients are pointed at `client_config()` (the user key and
// a known-hosts file of the test's own, empty at first). Ended with the object.
#pragma once
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <optional>
#include <string>

namespace orvane::test {

class SshPeer {
public:
    SshPeer();  // a failure to start is reported to GoogleTest and leaves `ok()` false
    ~SshPeer();
    SshPeer(const SshPeer&) = delete;
    SshPeer& operator=(const SshPeer&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    const std::string& user() const { return user_; }
    const std::string& client_config() const { return client_config_; }
    const std::string& known_hosts() const { return known_hosts_; }
    // The known-hosts line of the server's key; a client trusts the server once it is written
    // to known_hosts().
    const std::string& host_line() const { return host_line_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    TempFolder folder_{"orvane-sshd-"};
    std::optional<platform::Child> child_;
    int port_ = 0;
    std::string user_, client_config_, known_hosts_, host_line_;
};

}  // namespace orvane::test
