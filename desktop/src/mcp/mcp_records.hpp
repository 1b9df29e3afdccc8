// What the MCP commands answer the page, keys in the order the page reads them (a sorted
// object would put `description` before `uri`).
#pragma once
#include "core/json.hpp"
#include "desktop/src/mcp/mcp_call.hpp"
#include "mcp/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::desktop::mcp {

// The page's view of one resource; its `uri` is what the page sends back in `mcp_read`.
struct ResourceRecord {
    std::string uri;
    std::string name;
    std::optional<std::string> description;
};

struct ToolRecord {
    std::string name;
    std::optional<std::string> description;
    nlohmann::json input_schema;  // as the server sent it; null when it sent none
};

struct McpConnectionRecord {
    // The page has to quote this number in each read, call and disconnect; it stops working once
    // the connection is replaced or closed.
    std::uint64_t connection = 0;
    std::string protocol;
    std::vector<ResourceRecord> resources;
    std::vector<ToolRecord> tools;
    // Taken over from the catalogue as it is; nothing is cut while the record is built.
    bool truncated = false;
};

struct McpTextRecord {
    std::string name;
    std::string text;
    bool truncated = false;
};

McpConnectionRecord connection_record(std::uint64_t number, const orvane::mcp::McpCatalog& catalog);
// Takes its argument by value, so a caller that is finished with the text can move it in and avoid
// a copy.
McpTextRecord text_record(orvane::mcp::McpText text);

// The order of the `field` calls is the order of the keys in the output. Moving a line here
// changes what the page receives, even though the struct stays the same.
constexpr auto json_shape(core::json::Of<ResourceRecord>) {
    using core::json::field;
    return core::json::record<ResourceRecord>("struct Resource", field("uri", &ResourceRecord::uri),
                                              field("name", &ResourceRecord::name),
                                              field("description", &ResourceRecord::description));
}

// Gives `{"name":...,"description":...,"input_schema":...}`. Only the record's own keys follow
// this order: `input_schema` is a plain JSON value, so the keys inside it come out sorted.
constexpr auto json_shape(core::json::Of<ToolRecord>) {
    using core::json::field;
    return core::json::record<ToolRecord>("struct Tool", field("name", &ToolRecord::name),
                                          field("description", &ToolRecord::description),
                                          field("input_schema", &ToolRecord::input_schema));
}

// The nested lists are written through the shapes of `ResourceRecord` and `ToolRecord`, so those
// must be declared for this one to work.
constexpr auto json_shape(core::json::Of<McpConnectionRecord>) {
    using core::json::field;
    return core::json::record<McpConnectionRecord>(
        "struct McpConnection", field("connection", &McpConnectionRecord::connection),
        field("protocol", &McpConnectionRecord::protocol), field("resources", &McpConnectionRecord::resources),
        field("tools", &McpConnectionRecord::tools), field("truncated", &McpConnectionRecord::truncated));
}

constexpr auto json_shape(core::json::Of<McpTextRecord>) {
    using core::json::field;
    return core::json::record<McpTextRecord>("struct McpText", field("name", &McpTextRecord::name),
                                             field("text", &McpTextRecord::text),
                                             field("truncated", &McpTextRecord::truncated));
}

// The struct itself is declared with the tool call, so code that turns a call's result into JSON
// must include this header too. The output is that of a resource text with `is_error` added last:
// `{"name":"echo","text":"ok","truncated":false,"is_error":false}`.
constexpr auto json_shape(core::json::Of<McpCallText>) {
    using core::json::field;
    return core::json::record<McpCallText>(
        "struct McpText", field("name", &McpCallText::name), field("text", &McpCallText::text),
        field("truncated", &McpCallText::truncated), field("is_error", &McpCallText::is_error));
}

}  // namespace orvane::desktop::mcp
