// Private temporary folders: created with a fresh random name, readable and writable by
// the user only (0700), never an existing folder or a link.
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <string_view>

namespace orvane::platform {

// Creates `parent`/`prefix` followed by 6 random letters or digits; the system's error
// when it cannot.
Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent,
                                               std::string_view prefix);

}  // namespace orvane::platform
