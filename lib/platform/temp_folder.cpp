// Linux notes: mkdtemp draws the six characters and retries on a taken name by itself; the
// folder is created with mode 0700 whatever the umask allows beyond it.
#include "platform/temp_folder.hpp"

#include "platform/leftovers.hpp"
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

Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent, std::string_view prefix) {
    std::string pattern = (parent / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail_errno(errno);
    return std::filesystem::path(std::move(pattern));
}

TempFolder::TempFolder(std::filesystem::path path) : path_(std::move(path)) {
    // Refused only while the program is leaving: the folder then goes at once.
    if (add_temp_folder([this](std::filesystem::path& made) {
            made = path_;
            return 0;
        }) != 0)
        remove();
}

Result<TempFolder> TempFolder::make(const std::filesystem::path& parent, std::string_view prefix) {
    std::filesystem::path made_path;
    const int err = add_temp_folder([&](std::filesystem::path& made) {
        auto created = make_temp_folder(parent, prefix);
        if (!created)
            return created.error().os_code;
        made = made_path = std::move(*created);
        return 0;
    });
    if (err != 0)
        return fail_errno(err);
    TempFolder folder;
    folder.path_ = std::move(made_path);
    return folder;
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
    remove_temp_folder(path_);
    path_.clear();
}

}  // namespace orvane::platform
