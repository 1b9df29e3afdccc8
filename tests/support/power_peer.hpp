// tests/support/power_peer.py as a child process: power-profiles-daemon on a private system
// bus with polkit from python3-dbusmock. Code under test reaches it through
// DBUS_SYSTEM_BUS_ADDRESS, set to `address()`. Ended with the object.
#pragma once
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <optional>
#include <string>

namespace orvane::test {

class PowerPeer {
public:
    struct Options {
        bool fake_driver = true;   // three profiles instead of two
        bool allow_switch = true;  // polkit grants the switch
        bool daemon = true;        // false: the bus and polkit only, nobody owns the service's name
        bool readable = true;      // false: the bus refuses every property read sent to the daemon
    };
    explicit PowerPeer(Options options);  // a failure to start is reported to GoogleTest
    ~PowerPeer();
    PowerPeer(const PowerPeer&) = delete;
    PowerPeer& operator=(const PowerPeer&) = delete;

    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    TempFolder folder_{"orvane-power-"};
    std::optional<platform::Child> child_;
    std::string address_;
};

}  // namespace orvane::test
