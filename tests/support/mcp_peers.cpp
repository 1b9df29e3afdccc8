/*
 * Starts one of several MCP servers as a child process and talks to it over loopback. The
 * constructor reads the port from a JSON line, then builds an HTTP client that script, reset and
 * log use on the peer's control paths. The free functions build the rules that script sends and
 * reduce the log to a list of method names.
 */
#include "support/mcp_peers.hpp"
#include "support/peer_life.hpp"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

const std::string kPeerDir = ORVANE_SOURCE_DIR "/tests/support/mcp";

platform::Command peer_command(McpPeer::Kind kind, const std::optional<TempFolder>& certificates) {
    platform::Command command{.timeout = kPeerLife};
    command.env = platform::Environment::inherit();
    command.cwd = kPeerDir;
    command.err = platform::Output::inherit;
    switch (kind) {
    case McpPeer::Kind::scripted:
    case McpPeer::Kind::scripted_tls:
        command.program = "/usr/bin/python3";
        command.args = {kPeerDir + "/scripted_server.py"};
        // The folder exists only for scripted_tls, so its presence decides whether the shared
        // scripted server runs with TLS.
        if (certificates)
            command.args.insert(command.args.end(), {"--tls", certificates->path()});
        break;
    case McpPeer::Kind::sdk_events:
    case McpPeer::Kind::sdk_json:
        command.program = "/usr/bin/node";
        command.args = {kPeerDir + "/sdk_server.mjs"};
        if (kind == McpPeer::Kind::sdk_json)
            command.args.push_back("--json");
        break;
    case McpPeer::Kind::everything:
        command.program = "/usr/bin/node";
        command.args = {kPeerDir + "/everything_loopback.mjs"};
        break;
    }
    return command;
}

}  // namespace

McpPeer::McpPeer(Kind kind) : tls_(kind == Kind::scripted_tls) {
    // The folder must exist before the command is built, since its path becomes an argument.
    if (tls_)
        certificates_.emplace("orvane-mcp-tls-");
    auto child = platform::Child::start(peer_command(kind, certificates_));
    if (!child) {
        ADD_FAILURE() << "cannot start the MCP peer: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto line = child_->read_line(std::chrono::seconds(20));
    if (!line) {
        ADD_FAILURE() << "the MCP peer did not report its port (run scripts/bootstrap): " << line.error().text;
        return;
    }
    auto ready = nlohmann::json::parse(*line, nullptr, false);
    // A missing port, a port that is no integer and malformed JSON all end here, with port_ still
    // 0.
    if (!ready.is_object() || !ready["port"].is_number_integer()) {
        ADD_FAILURE() << "the MCP peer reported: " << *line;
        return;
    }
    port_ = ready["port"].get<int>();
    if (tls_)
        ca_file_ = ready.value("ca_file", "");
    net::HttpOptions options;
    if (tls_)
        options.extra_ca_file = ca_file_;
    // The kinds without TLS are reached over plain http, which this option permits for loopback
    // addresses.
    options.allow_loopback_http = true;
    options.max_redirects = 0;
    options.limits.total = std::chrono::seconds(20);
    // The client is created last, so it is null after any failed start; script, reset and log use
    // it unchecked and need a peer that started.
    control_ = std::make_unique<net::HttpClient>(options);
}

McpPeer::~McpPeer() = default;  // the child's process group is killed with it

std::string McpPeer::url(std::string_view path) const {
    return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_) + std::string(path);
}

void McpPeer::script(const std::vector<nlohmann::json>& rules) const {
    // Starting from an explicit array keeps an empty rule list as [] rather than null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : rules)
        list.push_back(r);
    std::string body = nlohmann::json{{"rules", list}}.dump();
    std::string target = url("/_control/script");
    auto sent = control_->fetch({.method = "POST", .url = target, .body = body});
    if (!sent || sent->head.status != 204)
        ADD_FAILURE() << "scripting the MCP peer failed";
}

void McpPeer::reset() const {
    std::string target = url("/_control/reset");
    auto sent = control_->fetch({.method = "POST", .url = target, .body = ""});
    if (!sent || sent->head.status != 204)
        ADD_FAILURE() << "resetting the MCP peer failed";
}

// Answers null after a reported failure. A body that is not JSON gives a discarded value without a
// test failure, so callers must check what they get.
nlohmann::json McpPeer::log() const {
    std::string target = url("/_control/log");
    auto got = control_->fetch({.method = "GET", .url = target});
    if (!got || !got->body) {
        ADD_FAILURE() << "reading the MCP peer's log failed";
        return nullptr;
    }
    return nlohmann::json::parse(*got->body, nullptr, false);
}

nlohmann::json mcp_rule(nlohmann::json match, nlohmann::json reply) {
    return {{"match", std::move(match)}, {"reply", std::move(reply)}};
}

nlohmann::json mcp_result(nlohmann::json result) {
    // The "$id" goes out as this literal string; no request id is filled in on this side.
    return {{"json", {{"jsonrpc", "2.0"}, {"id", "$id"}, {"result", std::move(result)}}}};
}

// Keeps the log's order, one entry per request. A GET gives "GET", a POST with
// {"method":"tools/list"} gives "tools/list", and a POST whose body is malformed, an array or
// without a string method gives "?".
std::vector<std::string> mcp_methods(const nlohmann::json& log) {
    std::vector<std::string> methods;
    for (const auto& request : log) {
        // The entries are read as constants, so each must have "http", and each POST a "body"
        // string.
        if (request["http"] != "POST") {
            methods.push_back(request["http"]);
            continue;
        }
        // The body is logged as text, so it needs a second parse of its own.
        auto body = nlohmann::json::parse(std::string(request["body"]), nullptr, false);
        methods.push_back(body.is_object() && body["method"].is_string() ? body["method"] : "?");
    }
    return methods;
}

}  // namespace orvane::test
