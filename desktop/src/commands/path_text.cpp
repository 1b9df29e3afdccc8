#include "desktop/src/commands/path_text.hpp"

#include "core/json.hpp"
#include "core/utf8.hpp"

namespace orvane::desktop::commands {

Result<std::string> path_text(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (!core::is_valid_utf8(text))
        return fail(std::string(kPathNotUtf8));
    return text;
}

Result<void> append_path(std::string& out, const std::filesystem::path& path) {
    auto text = path_text(path);
    if (!text)
        return std::unexpected(text.error());
    core::json::write_string(out, *text);
    return {};
}

}  // namespace orvane::desktop::commands
