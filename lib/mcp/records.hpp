// What the MCP client hands to its callers: the server's catalogue and the text of one
// resource.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane::mcp {

using Json = nlohmann::json;

// Which program the client serves. The desktop program keeps each tool's input schema,
// filters the tool list and remembers the kept tool names for its tool-call check.
enum class McpProgram { cli, desktop };

struct Resource {
    std::string uri;
    std::string name;
    std::optional<std::string> description;

    bool operator==(const Resource&) const = default;
};

struct Tool {
    std::string name;
    std::optional<std::string> description;
    Json input_schema;  // the desktop program only: `inputSchema` as sent, null when absent

    bool operator==(const Tool&) const = default;
};

struct McpCatalog {
    std::string protocol;
    std::vector<Resource> resources;
    std::vector<Tool> tools;
    bool truncated = false;
};

struct McpText {
    std::string name;  // the resource's name as the catalogue lists it
    std::string text;  // at most kMaxTextChars characters
    bool truncated = false;
};

}  // namespace orvane::mcp
