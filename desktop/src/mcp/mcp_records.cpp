/*
 * Copies the session's catalogue into the record for the page, keeping the server's order of
 * resources and tools and leaving the catalogue untouched; a resource's text is moved across
 * instead, since its source is not needed afterwards.
 */
#include "desktop/src/mcp/mcp_records.hpp"

namespace orvane::desktop::mcp {

McpConnectionRecord connection_record(std::uint64_t number, const orvane::mcp::McpCatalog& catalog) {
    McpConnectionRecord record{.connection = number, .protocol = catalog.protocol, .truncated = catalog.truncated};
    for (const auto& resource : catalog.resources)
        record.resources.push_back({resource.uri, resource.name, resource.description});
    for (const auto& tool : catalog.tools)
        record.tools.push_back({tool.name, tool.description, tool.input_schema});
    return record;
}

McpTextRecord text_record(orvane::mcp::McpText text) {
    return {std::move(text.name), std::move(text.text), text.truncated};
}

}  // namespace orvane::desktop::mcp
