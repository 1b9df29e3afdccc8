/*
 * Starts a Python HTTPS server as a child process and learns its port and CA file from one JSON
 * line on its output. Tests build their addresses from that port, which stays 0 after any failed
 * start.
 */
#include "support/https_peer.hpp"
#include "support/peer_life.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orvane::test {

HttpsPeer::HttpsPeer(Kind kind, const std::filesystem::path& folder) {
    platform::Command command{.timeout = kPeerLife};
    command.program = "/usr/bin/python3";
    const char* mode = kind == Kind::static_files ? "static" : kind == Kind::git ? "git" : "silent";
    command.args = {ORVANE_SOURCE_DIR "/tests/support/https_peer.py", mode, folder.string()};
    command.env = platform::Environment::inherit();
    command.err = platform::Output::discard;
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "cannot start the HTTPS peer: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto line = child_->read_line(std::chrono::seconds(30));
    // Parsing without exceptions turns malformed text into a value that is no object, so a read
    // error and bad JSON both end in the check below.
    auto ready = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    // A missing "port" reads as null here and fails the integer test.
    if (!ready.is_object() || !ready["port"].is_number_integer()) {
        ADD_FAILURE() << "the HTTPS peer did not report its port: " << (line ? *line : line.error().text);
        return;
    }
    port_ = ready["port"].get<int>();
    ca_file_ = ready.value("ca_file", "");
}

HttpsPeer::~HttpsPeer() = default;  // the child's process group is killed with it

std::string HttpsPeer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace orvane::test
