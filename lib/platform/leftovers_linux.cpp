// Linux notes: a file is named by its folder's descriptor and its name, so the removal needs
// no path; the owner forgets an entry before it closes that descriptor, and both happen
// under one lock, so the removal never reaches a descriptor number that was reused.
#include "platform/leftovers.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> files;
    std::vector<std::filesystem::path> folders;
    bool removed = false;
};

// Never destroyed: threads still running at exit may register and forget after main ends.
Registry& registry() {
    static Registry* const instance = new Registry();
    return *instance;
}

template <class Entries, class Entry>
void forget(Entries& entries, const Entry& entry) {
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end())
        entries.erase(it);
}

}  // namespace

void remove_leftovers() noexcept {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.removed = true;
    for (const auto& [dir_fd, name] : r.files)
        (void)::unlinkat(dir_fd, name.c_str(), 0);
    for (const auto& folder : r.folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    r.files.clear();
    r.folders.clear();
}

int add_temp_file(int dir_fd, const std::string& name, const std::function<int()>& create) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.removed)
        return ECANCELED;
    if (const int err = create(); err != 0)
        return err;
    r.files.emplace_back(dir_fd, name);
    return 0;
}

void forget_temp_file(int dir_fd, const std::string& name) noexcept {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    forget(r.files, std::pair{dir_fd, name});
}

int add_temp_folder(const std::function<int(std::filesystem::path& made)>& create) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.removed)
        return ECANCELED;
    std::filesystem::path made;
    if (const int err = create(made); err != 0)
        return err;
    r.folders.push_back(std::move(made));
    return 0;
}

void remove_temp_folder(const std::filesystem::path& path) noexcept {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    forget(r.folders, path);
}

}  // namespace orvane::platform
