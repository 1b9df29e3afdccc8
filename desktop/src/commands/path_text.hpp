// Paths in answers to the page. The core writer would turn bytes that are not UTF-8 into
// U+FFFD, and a path changed that way names another file, so a path is checked before it is
// written; records that carry one have writers answering Result.
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::desktop::commands {

inline constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";

// The text of a path for the page, or kPathNotUtf8.
Result<std::string> path_text(const std::filesystem::path& path);

// Appends the path as a JSON string, or answers kPathNotUtf8 and appends nothing.
Result<void> append_path(std::string& out, const std::filesystem::path& path);

}  // namespace orvane::desktop::commands
