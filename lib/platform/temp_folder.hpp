// Private temporary folders: created with a fresh random name, readable and writable by
// the user only (0700), never an existing folder or a link.
#pragma once
#include "core/result.hpp"

#include <filesystem>
#include <string_view>
#include <utility>

namespace orvane::platform {

// The system's temporary folder ($TMPDIR, else /tmp).
std::filesystem::path system_temp_folder();

// Creates `parent`/`prefix` followed by 6 random letters or digits; the system's error
// when it cannot.
Result<std::filesystem::path> make_temp_folder(const std::filesystem::path& parent, std::string_view prefix);

// Owns a folder made for one piece of work and removes it with everything in it when it goes,
// or when the program leaves through remove_leftovers (platform/leftovers.hpp) first.
// Removal deletes links themselves, never what they point at. A moved-from owner owns nothing.
class TempFolder {
public:
    TempFolder() = default;
    // Takes over a folder made by make_temp_folder.
    explicit TempFolder(std::filesystem::path path);
    static Result<TempFolder> make(const std::filesystem::path& parent, std::string_view prefix);
    ~TempFolder();
    TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    void remove() noexcept;
    std::filesystem::path path_;
};

}  // namespace orvane::platform
