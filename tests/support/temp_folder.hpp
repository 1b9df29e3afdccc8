// A temporary folder for one test: created fresh under the system's temporary folder,
// removed with everything in it when the object goes.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace orvane::test {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "orvane-test-") {
        std::random_device random;
        namespace fs = std::filesystem;
        while (!fs::create_directory(path_ = fs::temp_directory_path() / (prefix + std::to_string(random()))))
            ;
        path_ = fs::canonical(path_);
    }
    ~TempFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // Folders a test made read-only must not keep their contents alive.
        for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace orvane::test
