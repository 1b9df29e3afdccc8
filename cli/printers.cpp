#include "cli/printers.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"

namespace orvane::cli {
namespace {

namespace json = core::json;

// Appends `"key":` after a "{" or a previous member.
void key(std::string& out, std::string_view name) {
    if (out.back() != '{') out += ',';
    json::write_string(out, name);
    out += ':';
}

void optional_string(std::string& out, const std::optional<std::string>& value) {
    if (value) json::write_string(out, *value);
    else out += "null";
}

void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }

void newline(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace

Result<void> check_path_text(std::string_view path) {
    if (!core::is_valid_utf8(path)) return fail(std::string(kPathNotUtf8));
    return {};
}

std::string indent_json(std::string_view compact) {
    std::string out;
    out.reserve(compact.size() * 2);
    int depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (in_string) {
            out += c;
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            out += c;
            break;
        case '{':
        case '[':
            out += c;
            if (i + 1 < compact.size() && compact[i + 1] == (c == '{' ? '}' : ']')) {
                out += compact[++i];
            } else {
                newline(out, ++depth);
            }
            break;
        case '}':
        case ']':
            newline(out, --depth);
            out += c;
            break;
        case ',':
            out += c;
            newline(out, depth);
            break;
        case ':':
            out += ": ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

Result<std::string> agent_result_json(const agent::AgentResult& result) {
    for (const auto& path : result.changed)
        if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
    return json::compact(result);
}

std::string outline_json(const std::vector<workspace::OutlineItem>& items) {
    std::string out = "[";
    for (const auto& item : items) {
        if (out.size() > 1) out += ',';
        out += '{';
        key(out, "name");
        json::write_string(out, item.name);
        key(out, "line");
        json::write_unsigned(out, item.line);
        key(out, "kind");
        json::write_string(out, item.kind);
        out += '}';
    }
    return out + "]";
}

std::string file_text_json(const workspace::FileText& file) {
    std::string out = "{";
    key(out, "hash");
    json::write_string(out, file.hash);
    key(out, "text");
    json::write_string(out, file.text);
    return out + "}";
}

Result<std::string> search_json(const std::vector<workspace::SearchHit>& hits) {
    std::string out = "[";
    for (const auto& hit : hits) {
        if (auto ok = check_path_text(hit.path); !ok) return std::unexpected(ok.error());
        if (out.size() > 1) out += ',';
        out += '{';
        key(out, "path");
        json::write_string(out, hit.path);
        key(out, "line");
        json::write_unsigned(out, hit.line);
        key(out, "text");
        json::write_string(out, hit.text);
        out += '}';
    }
    return out + "]";
}

std::string account_json(const api::Account& account) { return json::compact(account); }

Result<std::string> path_list_json(const std::vector<std::string>& paths) {
    std::string out = "[";
    for (const auto& path : paths) {
        if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
        if (out.size() > 1) out += ',';
        json::write_string(out, path);
    }
    return out + "]";
}

Result<std::string> worktree_list_json(const std::vector<workspace::WorktreeInfo>& trees) {
    std::string out = "[";
    for (const auto& tree : trees) {
        if (auto ok = check_path_text(tree.path.native()); !ok) return std::unexpected(ok.error());
        if (out.size() > 1) out += ',';
        out += '{';
        key(out, "path");
        json::write_string(out, tree.path.native());
        key(out, "branch");
        optional_string(out, tree.branch);
        out += '}';
    }
    return indent_json(out + "]");
}

std::string mcp_catalog_json(const mcp::McpCatalog& catalog) {
    std::string out = "{";
    key(out, "protocol");
    json::write_string(out, catalog.protocol);
    key(out, "resources");
    out += '[';
    for (const auto& resource : catalog.resources) {
        if (out.back() != '[') out += ',';
        out += '{';
        key(out, "uri");
        json::write_string(out, resource.uri);
        key(out, "name");
        json::write_string(out, resource.name);
        key(out, "description");
        optional_string(out, resource.description);
        out += '}';
    }
    out += ']';
    key(out, "tools");
    out += '[';
    for (const auto& tool : catalog.tools) {
        if (out.back() != '[') out += ',';
        out += '{';
        key(out, "name");
        json::write_string(out, tool.name);
        key(out, "description");
        optional_string(out, tool.description);
        out += '}';
    }
    out += ']';
    key(out, "truncated");
    boolean(out, catalog.truncated);
    return indent_json(out + "}");
}

std::string mcp_resource_json(mcp::McpText text) {
    std::string out = "{";
    key(out, "name");
    json::write_string(out, text.name);
    key(out, "text");
    json::write_string(out, text.text);
    key(out, "truncated");
    boolean(out, text.truncated);
    return indent_json(out + "}");
}

std::string pretty_value_json(const nlohmann::json& value) { return indent_json(json::compact(value)); }

}  // namespace orvane::cli
