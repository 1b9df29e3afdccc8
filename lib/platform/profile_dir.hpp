// The per-user profile folder `Orvane`: $XDG_DATA_HOME/Orvane, by default
// $HOME/.local/share/Orvane. It holds the outline cache and the worktree helpers' files, so
// it must be private to the user: an absolute path inside $HOME, a real folder (not a
// link), owned by the user and writable by nobody else.
#pragma once
#include "core/result.hpp"

#include <filesystem>

namespace orvane::platform {

inline constexpr std::string_view kProfileMissing = "Каталог профиля не найден";
inline constexpr std::string_view kProfileOutside = "Каталог Orvane должен находиться в профиле пользователя";

// Creates the folder (and missing parents) with mode 0700 when needed and checks it. Nothing
// is cached: every call reads the environment and checks again.
Result<std::filesystem::path> profile_dir();

}  // namespace orvane::platform
