#include "support/power_peer.hpp"
#include "support/peer_life.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::test {

PowerPeer::PowerPeer(Options options) {
    platform::Command command{.timeout = kPeerLife};
    command.program = "/usr/bin/python3";
    command.args = {ORVANE_SOURCE_DIR "/tests/support/power_peer.py", folder_.path().string()};
    if (options.fake_driver)
        command.args.push_back("--fake-driver");
    if (options.allow_switch)
        command.args.push_back("--allow");
    if (!options.daemon)
        command.args.push_back("--no-daemon");
    if (!options.readable)
        command.args.push_back("--deny-reads");
    command.env = platform::Environment::inherit();
    command.err = platform::Output::discard;
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "cannot start the power peer: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto line = child_->read_line(std::chrono::seconds(60));
    auto ready = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    if (!ready.is_object() || !ready["address"].is_string()) {
        ADD_FAILURE() << "power-profiles-daemon did not start (run scripts/bootstrap): "
                      << (line ? *line : line.error().text);
        return;
    }
    address_ = ready["address"];
}

PowerPeer::~PowerPeer() = default;  // the child's process group goes with it

}  // namespace orvane::test
