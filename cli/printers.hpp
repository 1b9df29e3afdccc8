// The JSON documents `orvane` prints. Each printer returns the document's text without the
// final line feed (print_json in output.hpp adds it and makes the text terminal-safe).
// Member order is the record's; absent values are written as null, never left out.
// Compact documents have no white space; indented ones have two spaces per level.
#pragma once
#include "agent/records.hpp"
#include "api/account.hpp"
#include "core/result.hpp"
#include "mcp/records.hpp"
#include "workspace/listing.hpp"
#include "workspace/outline/outline.hpp"
#include "workspace/project.hpp"
#include "workspace/worktree.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvane::cli {

inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

// Paths are printed as their text; one that is not UTF-8 fails with kPathNotUtf8.
Result<void> check_path_text(std::string_view path);

// Lays compact JSON out in the indented form: each member and element on its own line,
// ": " after keys, "[]" and "{}" kept on one line.

Result<std::string> agent_result_json(const agent::AgentResult& result);                    // compact
std::string outline_json(const std::vector<workspace::OutlineItem>& items);                 // compact
std::string file_text_json(const workspace::FileText& file);                                // compact
Result<std::string> search_json(const std::vector<workspace::SearchHit>& hits);             // compact
std::string account_json(const api::Account& account);                                      // compact
Result<std::string> path_list_json(const std::vector<std::string>& paths);                  // compact
Result<std::string> worktree_list_json(const std::vector<workspace::WorktreeInfo>& trees);  // indented
std::string mcp_catalog_json(const mcp::McpCatalog& catalog);                               // indented
std::string mcp_resource_json(mcp::McpText text);                                           // indented
std::string pretty_value_json(const nlohmann::json& value);                                 // indented, keys sorted

}  // namespace orvane::cli
