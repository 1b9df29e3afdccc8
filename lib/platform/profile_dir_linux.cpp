// Linux notes: folders are created one level at a time with mode 0700 (narrowed further by
// the umask, never widened), so a missing parent never appears world-readable. The final
// check uses lstat: a link in place of the folder is refused, not followed. Folders created
// before a failing check stay, as mkdir -p would leave them.
#include "platform/profile_dir.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

bool inside(const std::filesystem::path& folder, const std::filesystem::path& home) {
    auto f = folder.begin();
    for (auto h = home.begin(); h != home.end(); ++h, ++f) {
        if (h->empty())
            continue;  // a trailing "/" of $HOME
        if (f == folder.end() || *f != *h)
            return false;
    }
    return f != folder.end();
}

Result<void> make_folders(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const auto& name : folder) {
        prefix /= name;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return fail_errno(errno);
    }
    return {};
}

}  // namespace

Result<std::filesystem::path> profile_dir() {
    const char* home_env = std::getenv("HOME");
    if (home_env == nullptr || home_env[0] != '/')
        return fail(std::string(kProfileMissing));
    const std::filesystem::path home = std::filesystem::path(home_env).lexically_normal();
    const char* data_env = std::getenv("XDG_DATA_HOME");
    std::filesystem::path data = data_env != nullptr && *data_env != '\0'
                                     ? std::filesystem::path(data_env)
                                     : home / ".local" / "share";
    if (!data.is_absolute())
        return fail(std::string(kProfileOutside));
    const std::filesystem::path folder = (data / "Orvane").lexically_normal();
    if (!inside(folder, home))
        return fail(std::string(kProfileOutside));

    if (auto made = make_folders(folder); !made)
        return std::unexpected(made.error());
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0)
        return fail_errno(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(std::string(kProfileOutside));
    return folder;
}

}  // namespace orvane::platform
