// task-progress.json: the last task of each project, without its drafts, in the desktop
// program's local data folder beside recent-projects.json. A compact JSON array of
// `Metadata`, the record saved last first, at most 12 records and one per project, at most
// 65,536 bytes both ways. The caller holds `Local::tasks` while it reads or writes, which
// serialises every write; each write is whole, through a temporary file and a rename.
#pragma once
#include "agent/records.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::tasks {

inline constexpr std::string_view kTaskProgressFile = "task-progress.json";
inline constexpr std::size_t kMaxTaskProgressBytes = 65'536;
inline constexpr std::size_t kMaxTaskRecords = 12;
inline constexpr std::string_view kTaskListTooLarge = "Список задач слишком велик";
inline constexpr std::string_view kNoMetadataFolder = "Папка метаданных задачи не найдена";

struct Metadata {
    std::uint64_t id = 0;
    std::string project;
    agent::Mode mode = agent::Mode::read_only;
    std::optional<std::string> base;
    std::optional<agent::TaskStatus> status;  // none: the run had not finished
    std::uint64_t steps = 0;
    std::uint64_t pending = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    agent::Verification verification = agent::Verification::skipped;
};

constexpr auto json_shape(core::json::Of<Metadata>) {
    using core::json::field;
    return core::json::record<Metadata>(
        "struct Metadata", field("id", &Metadata::id), field("project", &Metadata::project),
        field("mode", &Metadata::mode), field("base", &Metadata::base), field("status", &Metadata::status),
        field("steps", &Metadata::steps), field("pending", &Metadata::pending), field("accepted", &Metadata::accepted),
        field("rejected", &Metadata::rejected), field("verification", &Metadata::verification));
}

// <local data folder>/task-progress.json; nothing is created.
Result<std::filesystem::path> task_metadata_path();

// The records in file order; a missing file is an empty list. A file that is too long or not
// an array of whole records is refused whole, with the reader's text.
Result<std::vector<Metadata>> load_task_metadata(const std::filesystem::path& file);

// Puts `record` first in place of the project's earlier record and keeps 12. A file that
// cannot be read is never overwritten, and a failed write leaves the old file whole.
Result<void> save_task_metadata(const std::filesystem::path& file, const Metadata& record);

}  // namespace orvane::desktop::tasks
