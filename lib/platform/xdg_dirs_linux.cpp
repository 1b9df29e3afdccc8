#include "platform/xdg_dirs.hpp"

#include "platform/beneath.hpp"
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace orvane::platform {
namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> xdg_base_dir(XdgBase base) {
    if (auto set = absolute_variable(base == XdgBase::data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME"))
        return set;
    auto home = home_dir();
    if (!home)
        return std::nullopt;
    return base == XdgBase::data ? *home / ".local" / "share" : *home / ".config";
}

std::optional<std::filesystem::path> home_dir() { return absolute_variable("HOME"); }

std::optional<std::filesystem::path> app_data_dir(std::string_view identifier) {
    auto base = xdg_base_dir(XdgBase::data);
    if (!base)
        return std::nullopt;
    return *base / identifier;
}

Result<void> create_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    for (const auto& name : folder) {
        prefix /= name;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return fail_errno(errno);
    }
    return {};
}

Result<std::optional<std::string>> read_file_head(const std::filesystem::path& absolute_path, std::size_t limit) {
    auto file = OpenFile::open(absolute_path.string());
    if (!file) {
        if (file.error().os_code == ENOENT)
            return std::nullopt;
        return std::unexpected(std::move(file.error()));
    }
    auto info = file->info();
    if (!info)
        return std::unexpected(std::move(info.error()));
    // Sized for the file as it is; never more than one byte past the limit.
    std::string bytes(std::min<std::uint64_t>(info->size, limit) + 1, '\0');
    auto n = file->read(bytes);
    if (!n)
        return std::unexpected(std::move(n.error()));
    bytes.resize(*n);
    return bytes;
}

}  // namespace orvane::platform
