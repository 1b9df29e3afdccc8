// Linux notes: folders are created one level at a time with mode 0700 (narrowed further by
// the umask, never widened), so a missing parent never appears world-readable. The final
// check uses lstat: a link in place of the folder is refused, not followed. Folders created
// before a failing check stay, as mkdir -p would leave them.
#include "platform/profile_dir.hpp"

#include "platform/os_error.hpp"
#include "platform/xdg_dirs.hpp"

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

}  // namespace

Result<std::filesystem::path> profile_dir() {
    const char* home_env = std::getenv("HOME");
    if (home_env == nullptr || home_env[0] != '/')
        return fail(std::string(kProfileMissing));
    const std::filesystem::path home = std::filesystem::path(home_env).lexically_normal();
    // A relative XDG_DATA_HOME is refused rather than passed over: the profile folder is never
    // taken from a setting the user did not mean.
    if (const char* data_env = std::getenv("XDG_DATA_HOME");
        data_env != nullptr && *data_env != '\0' && *data_env != '/')
        return fail(std::string(kProfileOutside));
    const std::filesystem::path folder = (*xdg_base_dir(XdgBase::data) / "Orvane").lexically_normal();
    if (!inside(folder, home))
        return fail(std::string(kProfileOutside));

    // A folder that is already there needs no creating: every mkdir would find its level.
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        if (auto made = create_private_folders(folder); !made)
            return std::unexpected(made.error());
        if (::lstat(folder.c_str(), &st) != 0)
            return fail_errno(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return fail(std::string(kProfileOutside));
    return folder;
}

}  // namespace orvane::platform
