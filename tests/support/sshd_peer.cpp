#include "support/sshd_peer.hpp"
#include "support/peer_life.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::test {

SshPeer::SshPeer() {
    platform::Command command{.timeout = kPeerLife};
    command.program = "/usr/bin/python3";
    command.args = {ORVANE_SOURCE_DIR "/tests/support/sshd_peer.py", folder_.path().string()};
    command.env = platform::Environment::inherit();
    command.err = platform::Output::discard;
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "cannot start sshd: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto line = child_->read_line(std::chrono::seconds(30));
    auto ready = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    if (!ready.is_object() || !ready["port"].is_number_integer()) {
        ADD_FAILURE() << "sshd did not start (run scripts/bootstrap): " << (line ? *line : line.error().text);
        return;
    }
    user_ = ready["user"];
    client_config_ = ready["client_config"];
    known_hosts_ = ready["known_hosts"];
    host_line_ = ready["host_line"];
    port_ = ready["port"].get<int>();
}

SshPeer::~SshPeer() = default;  // the child's process group, sshd with it, is killed

}  // namespace orvane::test
