/*
 * Runs a Python script as a child process that plays the daemon, and reads its reports line by
 * line. The constructor waits for the "listening" line, so a client started afterwards finds the
 * socket open. From then on next_request takes one line per call, and child_ tells whether there
 * is a process to ask.
 */
#include "support/fake_daemon.hpp"
#include "support/peer_life.hpp"

#include <gtest/gtest.h>

#include "platform/local_socket.hpp"

#include <chrono>

namespace orvane::test {

RuntimeDir::RuntimeDir() : folder_("orvane-runtime-") {
    std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all);
    env_.set("XDG_RUNTIME_DIR", folder_.path().string());
}

std::filesystem::path RuntimeDir::socket() const {
    return folder_.path() / ("orvane-daemon-" + platform::current_user_sid());
}

FakeDaemon::FakeDaemon(const std::filesystem::path& socket, const nlohmann::json& script,
                       std::vector<std::string> wrapper) {
    platform::Command command{.timeout = kPeerLife};
    std::filesystem::path script_path = ORVANE_SOURCE_DIR "/tests/support/fake_daemon.py";
    if (!wrapper.empty()) {
        script_path = script_.emplace(script_path).path();
        command.cwd = "/";
    }
    std::vector<std::string> args = std::move(wrapper);
    args.push_back("/usr/bin/python3");
    args.push_back(script_path.string());
    args.push_back(socket.string());
    args.push_back(script.dump());
    // The first word becomes the program: python3 without a wrapper, otherwise the wrapper, with
    // python3 moved among its arguments.
    command.program = args.front();
    command.args.assign(args.begin() + 1, args.end());
    command.env = platform::Environment::inherit();
    command.err = platform::Output::inherit;
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "fake daemon: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto line = child_->read_line(std::chrono::seconds(30));
    if (!line || *line != "listening") {
        ADD_FAILURE() << "fake daemon did not start: " << (line ? *line : line.error().text);
        child_.reset();
    }
}

std::string FakeDaemon::next_request() {
    if (!child_)
        return {};
    auto line = child_->read_line(std::chrono::seconds(30));
    // An error comes back in angle brackets, so a comparison with the expected payload fails and
    // shows the reason.
    return line ? *line : "<" + line.error().text + ">";
}

// A second call does nothing, and next_request answers an empty string afterwards.
void FakeDaemon::stop() {
    if (child_)
        (void)child_->stop();
    child_.reset();
}

}  // namespace orvane::test
