// MCP servers for tests, started from tests/support/mcp as child processes bound to
// 127.0.0.1 and ended (by process group) when the object goes:
// - scripted: scripted_server.py, told rule by rule what to answer (see its header);
//   scripted_tls: the same over HTTPS, its certificate signed by a CA made for the run;
// - sdk_events / sdk_json: a server on the official TypeScript SDK answering with event
//   streams or with JSON documents, with sessions, resources and tools;
// - everything: @modelcontextprotocol/server-everything in streamableHttp mode.
//
//     orvane::test::McpPeer peer(McpPeer::Kind::scripted);
//     peer.script({{{"match", {{"method", "server/discover"}}}, {"reply", {{"status", 404}}}}});
//     ... open a session on peer.url() ...
//     auto seen = peer.log();
#pragma once
#include "net/http_client.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::test {

class McpPeer {
public:
    enum class Kind { scripted, scripted_tls, sdk_events, sdk_json, everything };

    // Starts the server; a failure is reported to GoogleTest and leaves `ok()` false.
    explicit McpPeer(Kind kind);
    ~McpPeer();
    McpPeer(const McpPeer&) = delete;
    McpPeer& operator=(const McpPeer&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https for scripted_tls) followed by `path`.
    std::string url(std::string_view path = "/mcp") const;
    // scripted_tls: the CA that signed the server's certificate.
    const std::string& ca_file() const { return ca_file_; }

    // The scripted server only: appends rules, forgets rules and log, or reads the log.
    void script(const std::vector<nlohmann::json>& rules) const;
    void reset() const;
    // What the server recorded: the scripted server's request list, the SDK server's
    // session log ({"sessions", "deletes", "authorization"}).
    nlohmann::json log() const;

private:
    std::optional<TempFolder> certificates_;
    std::optional<platform::Child> child_;
    int port_ = 0;
    bool tls_ = false;
    std::string ca_file_;
    std::unique_ptr<net::HttpClient> control_;
};

// A rule of the scripted server, and a reply that answers the request with `result`.
nlohmann::json mcp_rule(nlohmann::json match, nlohmann::json reply);
nlohmann::json mcp_result(nlohmann::json result);

// The JSON-RPC methods of the POSTs in a scripted server's log, in order (a notification's
// method too; "DELETE" for a DELETE).
std::vector<std::string> mcp_methods(const nlohmann::json& log);

}  // namespace orvane::test
