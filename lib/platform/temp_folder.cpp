// Linux notes: mkdtemp draws the six characters and retries on a taken name by itself; the
// folder is created with mode 0700 whatever the umask allows beyond it.
#include "platform/temp_folder.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace orvane::platform {

std::filesystem::path system_temp_folder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent,
                                               std::string_view prefix) {
    std::string pattern = (parent / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail_errno(errno);
    return std::filesystem::path(std::move(pattern));
}

Result<TempFolder> TempFolder::make(const std::filesystem::path& parent, std::string_view prefix) {
    auto made = make_temp_folder(parent, prefix);
    if (!made)
        return std::unexpected(std::move(made.error()));
    return TempFolder(std::move(*made));
}

TempFolder::~TempFolder() { remove(); }

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TempFolder::remove() noexcept {
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvane::platform
