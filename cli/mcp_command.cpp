/*
 * Connects to the MCP server at the given address and prints either its catalog or, when a
 * resource was named, the text of that resource. The token is settled first, so a variable that is
 * not set ends the command before any session is opened.
 */
#include "cli/output.hpp"
#include "cli/printers.hpp"
#include "cli/subcommands.hpp"
#include "core/utf8.hpp"
#include "mcp/resource.hpp"
#include "mcp/session.hpp"

#include <cstdlib>

namespace orvane::cli {
namespace {

// The token from the variable that --token-env names; none without the option.
Result<std::optional<core::SecretBuffer>> mcp_token(const command::Mcp& mcp) {
    if (!mcp.token_env)
        return std::optional<core::SecretBuffer>();
    // An empty variable name is treated like a variable that is not set.
    const char* value = mcp.token_env->empty() ? nullptr : std::getenv(mcp.token_env->c_str());
    if (!value || !core::is_valid_utf8(value))
        return fail("Переменная с токеном MCP не задана");
    return std::optional<core::SecretBuffer>(core::SecretBuffer(value));
}

}  // namespace

Result<void> run_mcp(const Args&, const command::Mcp& mcp) {
    auto token = mcp_token(mcp);
    if (!token)
        return std::unexpected(token.error());
    auto opened = mcp::open_mcp_session(mcp.address, std::move(*token));
    if (!opened)
        return std::unexpected(opened.error());
    Result<std::string> document = mcp_catalog_json(opened->catalog);
    if (mcp.resource) {
        auto text = mcp::read_mcp_resource(opened->session, *mcp.resource);
        document = text ? Result<std::string>(mcp_resource_json(std::move(*text))) : std::unexpected(text.error());
    }
    // Closing comes before the document is checked, so a failed resource read still closes the
    // session.
    mcp::close_mcp_session(opened->session);
    if (!document)
        return std::unexpected(document.error());
    return print_json(*document);
}

}  // namespace orvane::cli
