#include "mcp/session.hpp"

#include "mcp/catalog.hpp"
#include "mcp/transport.hpp"

namespace orvane::mcp {

net::HttpOptions mcp_http_options() {
    net::HttpOptions options;
    options.limits.total = std::chrono::seconds(12);
    options.max_redirects = 0;
    options.allow_loopback_http = true;
    return options;
}

Result<McpOpened> open_mcp_session(std::string_view address, std::optional<core::SecretBuffer> token,
                                   McpProgram program) {
    // The token is consumed here, so every early return below wipes it.
    std::optional<core::SecretBuffer> given = std::move(token);
    auto checked_address = check_mcp_address(address);
    if (!checked_address)
        return std::unexpected(checked_address.error());
    auto checked_token = check_mcp_token(std::move(given));
    if (!checked_token)
        return std::unexpected(checked_token.error());

    McpSession session;
    session.address = std::move(*checked_address);
    session.token = std::move(*checked_token);
    session.client = std::make_unique<net::HttpClient>(mcp_http_options());
    session.program = program;

    auto catalog = load_mcp_catalog(session);
    if (!catalog) {
        close_mcp_session(session);
        return std::unexpected(catalog.error());
    }
    return McpOpened{std::move(*catalog), std::move(session)};
}

void close_mcp_session(McpSession& session) {
    if (!session.session_id)
        return;
    if (session.client) {
        McpHttpRequest request(session, "DELETE");
        mcp_headers(request, session);
        auto ignored = session.client->send(request.http, [](const net::ResponseHead&) {
            return Result<net::BodyHook>([](std::string_view) -> Result<net::BodyStep> { return net::BodyStep::stop; });
        });
        (void)ignored;
    }
    session.session_id.reset();  // the buffer wipes itself
}

}  // namespace orvane::mcp
