// links: orvane_mcp
// A server's list results and resource texts reach the catalogue readers as JSON. They take
// any document without a crash. A page they read holds one entry per item; the filters keep
// a subsequence of it with each uri or tool name once, never an empty, over-long or
// control-bearing uri nor a tool name outside its alphabet. A resource text they accept is
// the start of what was sent, at most the character limit, marked cut exactly when shorter.
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"
#include "mcp/catalog.hpp"
#include "mcp/resource.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

using namespace orvane::mcp;

namespace {

template <class T, class Key>
void check_filtered(const std::vector<T>& page, const std::vector<T>& kept, Key key) {
    std::set<std::string> seen;
    auto from = page.begin();
    for (const T& entry : kept) {
        if (!seen.insert(key(entry)).second)
            std::abort();
        from = std::find(from, page.end(), entry);
        if (from == page.end())
            std::abort();
        ++from;
    }
}

bool tool_name_ok(std::string_view name) {
    if (name.empty() || name.size() > kMaxToolNameBytes)
        return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

void check_text(std::string name, std::string_view text) {
    auto read = mcp_result_text(name, text);
    if (!read)
        return;
    if (read->name != name || !text.starts_with(read->text))
        std::abort();
    if (read->truncated != (read->text.size() < text.size()))
        std::abort();
    if (orvane::core::utf8_prefix_chars(read->text, kMaxTextChars).size() != read->text.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_text("notes", text);
    auto value = orvane::core::json::parse(text, {.max_depth = 64});
    if (!value)
        return 0;

    const std::uint16_t statuses[] = {200, 400, 404};
    for (std::uint16_t status : statuses)
        (void)discovery_falls_back(McpReply{std::nullopt, *value, status});

    if (auto page = read_resource_page(*value)) {
        if (page->size() != value->at("resources").size())
            std::abort();
        auto kept = filter_resources(*page);
        check_filtered(*page, kept, [](const Resource& r) { return r.uri; });
        for (const Resource& r : kept)
            if (r.uri.empty() || r.uri.size() > kMaxResourceUriBytes || orvane::guard::has_control_char(r.uri))
                std::abort();
        for (const Resource& r : kept)
            check_text(r.name, r.description.value_or(""));
    }
    for (auto program : {McpProgram::cli, McpProgram::desktop}) {
        auto page = read_tool_page(*value, program);
        if (!page)
            continue;
        if (page->size() != value->at("tools").size())
            std::abort();
        for (const Tool& tool : *page)
            if (program == McpProgram::cli && !tool.input_schema.is_null())
                std::abort();
        auto kept = filter_tools(*page);
        check_filtered(*page, kept, [](const Tool& t) { return t.name; });
        for (const Tool& tool : kept)
            if (!tool_name_ok(tool.name))
                std::abort();
    }
    return 0;
}
