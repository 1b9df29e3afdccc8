// The user's base folders of the XDG layout, the Linux places of per-user program data and
// configuration. Every call reads the environment afresh; nothing is created here.
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::platform {

enum class XdgBase { data, config };

// $XDG_DATA_HOME or $XDG_CONFIG_HOME when it holds an absolute path; else, when $HOME is
// absolute, $HOME/.local/share or $HOME/.config. An empty or relative variable counts as
// unset. None when no base can be named.
std::optional<std::filesystem::path> xdg_base_dir(XdgBase base);

// $HOME when it holds an absolute path.
std::optional<std::filesystem::path> home_dir();

// The folder of one application's own data: the data base joined with `identifier`.
std::optional<std::filesystem::path> app_data_dir(std::string_view identifier);

// Creates `folder` and its missing parents one level at a time with mode 0700 (narrowed by
// the umask, never widened), so no new level is ever readable by others. Existing folders
// are left as they are.
Result<void> create_private_folders(const std::filesystem::path& folder);

// Reads at most `limit` + 1 bytes of the file at `absolute_path`, links followed, so a caller
// can tell "exactly at the limit" from "over it". None when the file does not exist.
Result<std::optional<std::string>> read_file_head(const std::filesystem::path& absolute_path, std::size_t limit);

}  // namespace orvane::platform
