// Finding the external programs the system starts (git) by name. The places searched are
// fixed so that a project folder can never plant a program: the folder of the running
// program, the system's own program folders, then the folders of PATH that are absolute.
// The current folder is never searched, neither by name nor through an empty or relative
// PATH entry.
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvane::platform {

// The first regular, executable file called `name` in those places. Not found: the
// system's error for a missing file. In builds with test hooks, ORVANE_TEST_SYSTEM_ROOT is
// put before the system's program folders, so a test can plant a program there.
Result<std::filesystem::path> find_program(std::string_view name);

// How a fixed place is checked: `follow` takes what a link points at when that is a regular
// file; `own_entry` reads the place's own entry (lstat) and takes anything that is neither a
// folder nor a link, so a program can never be redirected through a link.
enum class Links { follow, own_entry };

// A tool that lives at one fixed place of the system (`fixed_path` is absolute): the path,
// when the place qualifies under `links`. ORVANE_TEST_SYSTEM_ROOT goes before it in builds
// with test hooks. Nothing else is searched.
std::optional<std::filesystem::path> find_system_file(std::string_view fixed_path, Links links = Links::follow);

// An installed program the desktop runs from its fixed places only: /usr/bin/<name>, then
// /usr/local/bin/<name> (both under ORVANE_TEST_SYSTEM_ROOT in builds with test hooks), then
// the user's own $HOME/.local/bin/<name> when HOME is absolute. Each place is checked as
// `Links::own_entry`. Never PATH, never the running program's folder.
std::optional<std::filesystem::path> find_installed_program(std::string_view name);

// A regular file, links followed, that the running user may execute.
bool is_executable_file(const std::filesystem::path& file);

// The full path of the running program's file, links resolved.
Result<std::filesystem::path> current_executable();

}  // namespace orvane::platform
