// links: orvane_agent orvane_workspace orvane_platform orvane_core
// sources: desktop/src/projects/recent_projects.cpp desktop/src/tasks/task_progress.cpp desktop/src/projects/data_folder.cpp desktop/src/shell/root_path.cpp desktop/host/app_paths.cpp
// The recent-projects and task-progress files are read back from disk, where anything may
// have written them. Each input is both files. The loaders take any bytes without a crash; a
// list they load is saved and loads again equal; a progress file that loads takes a new
// record and loads again with that record first, once for its project, within the limit.
#include "core/json.hpp"
#include "desktop/src/projects/recent_projects.hpp"
#include "desktop/src/shell/root_path.hpp"
#include "desktop/src/tasks/task_progress.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;
namespace json = orvane::core::json;
using namespace orvane::desktop;

namespace {

fs::path folder;

void remove_folder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void write_file(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-stores-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    folder = pattern;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fs::path file = folder / "store.json";
    write_file(file, bytes);

    if (auto paths = projects::load_recent_projects(file)) {
        if (paths->size() > projects::kMaxRecentProjects)
            std::abort();
        for (const auto& path : *paths)
            if (!path.starts_with('/'))
                std::abort();
        const fs::path saved = folder / "recent.json";
        if (projects::save_recent_projects(saved, *paths)) {
            auto again = projects::load_recent_projects(saved);
            if (!again || *again != *paths)
                std::abort();
        }
    }

    if (auto records = tasks::load_task_metadata(file)) {
        const std::string written = json::compact(*records);
        auto read = json::read<std::vector<tasks::Metadata>>(written);
        if (!read || json::compact(*read) != written)
            std::abort();
        tasks::Metadata record{.id = 7, .project = "/home/user/site", .steps = 3};
        if (tasks::save_task_metadata(file, record)) {
            auto again = tasks::load_task_metadata(file);
            if (!again || again->empty() || again->size() > tasks::kMaxTaskRecords)
                std::abort();
            if (json::compact(again->front()) != json::compact(record))
                std::abort();
            for (std::size_t i = 1; i < again->size(); ++i)
                if (projects::same_root((*again)[i].project, record.project))
                    std::abort();
        }
    }
    return 0;
}
