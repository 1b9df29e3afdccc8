// Linux notes: the running program's folder comes from /proc/self/exe (the file that was
// executed, links resolved). The system's program folders stand in for the Windows system
// folder and the Windows folder.
#include "platform/program_lookup.hpp"

#include "core/test_hooks.hpp"
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemProgramFolders[] = {"/usr/bin", "/bin"};

std::vector<fs::path> search_folders() {
    std::vector<fs::path> folders;
    if (auto self = current_executable())
        folders.push_back(self->parent_path());

    const std::string root = test_hooks::get("SYSTEM_ROOT").value_or("");
    for (const char* folder : kSystemProgramFolders)
        folders.push_back(root + folder);

    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty() && entry.front() == '/')
                folders.emplace_back(entry);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    return folders;
}

// The place's own entry when links are not followed: a link is refused whatever it points at.
bool qualifies(const fs::path& file, Links links) {
    struct stat st {};
    if (links == Links::follow)
        return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return ::lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

}  // namespace

bool is_executable_file(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

Result<fs::path> current_executable() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fail_errno(ec.value());
    if (!self.is_absolute())
        return fail_errno(ENOENT);
    return self;
}

Result<fs::path> find_program(std::string_view name) {
    // A name with a separator would be a path, not a name.
    if (!is_plain_name(name))
        return fail_errno(ENOENT);
    for (const fs::path& folder : search_folders()) {
        fs::path candidate = folder / name;
        if (is_executable_file(candidate))
            return candidate;
    }
    return fail_errno(ENOENT);
}

std::optional<fs::path> find_system_file(std::string_view fixed_path, Links links) {
    if (!fixed_path.starts_with('/'))
        return std::nullopt;
    fs::path file = test_hooks::get("SYSTEM_ROOT").value_or("") + std::string(fixed_path);
    if (!qualifies(file, links))
        return std::nullopt;
    return file;
}

std::optional<fs::path> find_installed_program(std::string_view name) {
    if (!is_plain_name(name))
        return std::nullopt;
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
        if (auto found = find_system_file(folder + std::string(name), Links::own_entry))
            return found;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::nullopt;
    fs::path own = fs::path(home) / ".local/bin" / name;
    if (!qualifies(own, Links::own_entry))
        return std::nullopt;
    return own;
}

}  // namespace orvane::platform
