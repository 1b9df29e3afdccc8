#include "support/site_server.hpp"
#include "support/peer_life.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace orvane::test {

SiteServer::SiteServer() : folder_("orvane-site-") {
    platform::Command command{.timeout = kPeerLife};
    command.program = "/usr/bin/python3";
    command.args = {ORVANE_SOURCE_DIR "/tests/support/site_server.py", folder_.path().string()};
    command.env = platform::Environment::inherit();
    command.err = platform::Output::discard;
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "cannot start the site server: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto line = child_->read_line(std::chrono::seconds(30));
    auto ready = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    if (!ready.is_object() || !ready["http"].is_number_integer() || !ready["https"].is_number_integer()) {
        ADD_FAILURE() << "the site server did not report its ports: " << (line ? *line : line.error().text);
        return;
    }
    http_port_ = ready["http"].get<int>();
    https_port_ = ready["https"].get<int>();
    ca_file_ = ready.value("ca_file", "");
}

SiteServer::~SiteServer() = default;  // the child's process group is killed with it

std::string SiteServer::http(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(http_port_) + std::string(path);
}

std::string SiteServer::https(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(https_port_) + std::string(path);
}

nlohmann::json SiteServer::requests() const {
    nlohmann::json all = nlohmann::json::array();
    std::ifstream log(folder_ / "requests.jsonl");
    for (std::string line; std::getline(log, line);)
        if (auto entry = nlohmann::json::parse(line, nullptr, false); entry.is_object())
            all.push_back(entry);
    return all;
}

nlohmann::json SiteServer::requests_to(std::string_view prefix) const {
    nlohmann::json found = nlohmann::json::array();
    for (auto& entry : requests())
        if (entry["path"].get<std::string>().starts_with(prefix))
            found.push_back(entry);
    return found;
}

void SiteServer::release(std::string_view name) const { std::ofstream(folder_ / ("release-" + std::string(name))); }

}  // namespace orvane::test
