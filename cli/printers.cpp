/*
 * Turns the records of the libraries into JSON text, appended piece by piece to one string. The
 * separators are chosen from the last character written, so members and items must be appended in
 * document order. Documents that carry project paths check them as UTF-8 and return an error
 * instead of partial text. Indented documents are first built compact and laid out at the end.
 */
#include "cli/printers.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"

namespace orvane::cli {
namespace {

namespace json = core::json;

// Appends `"key":` after a "{" or a previous member.
void key(std::string& out, std::string_view name) {
    // `out` must not be empty, since back() needs a character. A string value ends with its
    // closing quote, so a text that ends in "{" cannot be mistaken for an opened object.
    if (out.back() != '{')
        out += ',';
    json::write_string(out, name);
    out += ':';
}

void member(std::string& out, std::string_view name, std::string_view value) {
    key(out, name);
    json::write_string(out, value);
}

// A std::string converts equally well to string_view and to optional<string>; without this exact
// match such a call would be ambiguous.
void member(std::string& out, std::string_view name, const std::string& value) {
    member(out, name, std::string_view(value));
}

// The key is written even without a value, so readers find the same members in each object.
void member(std::string& out, std::string_view name, const std::optional<std::string>& value) {
    key(out, name);
    if (value)
        json::write_string(out, *value);
    else
        out += "null";
}

void member(std::string& out, std::string_view name, std::uint64_t value) {
    key(out, name);
    json::write_unsigned(out, value);
}

void member(std::string& out, std::string_view name, bool value) {
    key(out, name);
    out += value ? "true" : "false";
}

// Appends an array of one object per item; `members` writes an item's members and may
// refuse it (a path that is not UTF-8), which ends the array with that error.
template <class Range, class Members>
Result<void> object_array(std::string& out, const Range& items, Members&& members) {
    // No items give "[]". On a refusal `out` keeps an unfinished object, so the caller must drop
    // it.
    out += '[';
    for (const auto& item : items) {
        // A finished item ends in "}", so "[" as the last character means that this is the first
        // one.
        if (out.back() != '[')
            out += ',';
        out += '{';
        if (auto ok = members(item); !ok)
            return ok;
        out += '}';
    }
    out += ']';
    return {};
}

}  // namespace

Result<void> check_path_text(std::string_view path) {
    if (!core::is_valid_utf8(path))
        return fail(std::string(kPathNotUtf8));
    return {};
}

// The paths are checked before the whole record is serialized, so a bad one yields its own error
// and no document.
Result<std::string> agent_result_json(const agent::AgentResult& result) {
    for (const auto& path : result.changed)
        if (auto ok = check_path_text(path); !ok)
            return std::unexpected(ok.error());
    return json::compact(result);
}

// The result of object_array can be ignored because this callback never refuses an item.
std::string outline_json(const std::vector<workspace::OutlineItem>& items) {
    std::string out;
    (void)object_array(out, items, [&](const workspace::OutlineItem& item) -> Result<void> {
        member(out, "name", item.name);
        member(out, "line", item.line);
        member(out, "kind", item.kind);
        return {};
    });
    return out;
}

std::string file_text_json(const workspace::FileText& file) {
    std::string out = "{";
    member(out, "hash", file.hash);
    member(out, "text", file.text);
    return out + "}";
}

Result<std::string> search_json(const std::vector<workspace::SearchHit>& hits) {
    std::string out;
    // The path is checked before it is appended; the hit's text is written without such a check
    // here.
    auto written = object_array(out, hits, [&](const workspace::SearchHit& hit) -> Result<void> {
        if (auto ok = check_path_text(hit.path); !ok)
            return ok;
        member(out, "path", hit.path);
        // The explicit type selects the number overload. Another integer type could convert to
        // both std::uint64_t and bool, which is ambiguous, and the braces reject a narrowing
        // conversion.
        member(out, "line", std::uint64_t{hit.line});
        member(out, "text", hit.text);
        return {};
    });
    if (!written)
        return std::unexpected(written.error());
    return out;
}

std::string account_json(const api::Account& account) { return json::compact(account); }

Result<std::string> path_list_json(const std::vector<std::string>& paths) {
    std::string out = "[";
    for (const auto& path : paths) {
        if (auto ok = check_path_text(path); !ok)
            return std::unexpected(ok.error());
        // A size of 1 is the opening bracket alone, so the first path gets no comma.
        if (out.size() > 1)
            out += ',';
        json::write_string(out, path);
    }
    return out + "]";
}

Result<std::string> worktree_list_json(const std::vector<workspace::WorktreeInfo>& trees) {
    std::string out;
    auto written = object_array(out, trees, [&](const workspace::WorktreeInfo& tree) -> Result<void> {
        // native() is the path's own string, so the check sees the same bytes that are written
        // below.
        if (auto ok = check_path_text(tree.path.native()); !ok)
            return ok;
        member(out, "path", tree.path.native());
        member(out, "branch", tree.branch);
        return {};
    });
    if (!written)
        return std::unexpected(written.error());
    // The layout step runs only on a complete document, after the error check.
    return json::indent_compact(out);
}

std::string mcp_catalog_json(const mcp::McpCatalog& catalog) {
    std::string out = "{";
    member(out, "protocol", catalog.protocol);
    // The key is written alone because object_array appends the value. The next key sees the
    // array's "]" and adds the comma.
    key(out, "resources");
    (void)object_array(out, catalog.resources, [&](const mcp::Resource& resource) -> Result<void> {
        member(out, "uri", resource.uri);
        member(out, "name", resource.name);
        member(out, "description", resource.description);
        return {};
    });
    key(out, "tools");
    (void)object_array(out, catalog.tools, [&](const mcp::Tool& tool) -> Result<void> {
        member(out, "name", tool.name);
        member(out, "description", tool.description);
        return {};
    });
    member(out, "truncated", catalog.truncated);
    return json::indent_compact(out + "}");
}

std::string mcp_resource_json(mcp::McpText text) {
    std::string out = "{";
    member(out, "name", text.name);
    member(out, "text", text.text);
    member(out, "truncated", text.truncated);
    return json::indent_compact(out + "}");
}

// nlohmann::json keeps object members sorted by key, so the order of the parsed source is not
// preserved.
std::string pretty_value_json(const nlohmann::json& value) { return json::indent_compact(json::compact(value)); }

}  // namespace orvane::cli
