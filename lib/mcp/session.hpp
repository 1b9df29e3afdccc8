// One open connection to an MCP server, and opening and closing it. A session is created
// open (handshake and catalogue done) or not at all; its owner closes it with
// `close_mcp_session`, which ends the server's session when the server gave one.
//
// Secrets: the bearer token and the server's session id live in secret buffers, so they are
// overwritten with zeros on every path that releases them, failures included.
#pragma once
#include "core/result.hpp"
#include "core/secret.hpp"
#include "mcp/address.hpp"
#include "mcp/records.hpp"
#include "net/http_client.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::mcp {

inline constexpr std::string_view kDiscoveryProtocol = "2026-07-28";

// Used by one caller at a time; `next_id` is a plain counter.
struct McpSession {
    std::string protocol{kDiscoveryProtocol};
    std::vector<Resource> resources;               // what `read_mcp_resource` may ask for
    std::vector<std::string> tools;                // the desktop program only: names kept by the catalogue
    std::optional<core::SecretBuffer> token;       // never empty when present
    std::optional<core::SecretBuffer> session_id;  // assigned by the server's handshake
    McpAddress address;
    std::unique_ptr<net::HttpClient> client;
    std::uint64_t next_id = 0;  // the last JSON-RPC id used
    McpProgram program = McpProgram::cli;
};

struct McpOpened {
    McpCatalog catalog;
    McpSession session;
};

// The HTTP client settings of every MCP session: 12 seconds per request in all, no
// redirects followed, plain HTTP only to the local hosts that the address rules allow.
net::HttpOptions mcp_http_options();

// Checks the address and the token (consumed), then runs the handshake and loads the
// catalogue. A failed load closes what the server had opened and answers its error.
Result<McpOpened> open_mcp_session(std::string_view address, std::optional<core::SecretBuffer> token,
                                   McpProgram program = McpProgram::cli);

// Sends DELETE with the session id when the server gave one; the outcome is ignored. The
// id is wiped and dropped, so a second close sends nothing.
void close_mcp_session(McpSession& session);

}  // namespace orvane::mcp
