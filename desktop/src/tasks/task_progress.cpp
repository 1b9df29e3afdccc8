/*
 * Turns the progress file into records and back as a whole: a save loads the list, replaces the
 * project's record and writes the list again. A load error therefore stops the save before
 * anything is written. The size limit is tested in both directions, so a save does not leave a
 * list that the next load would refuse as too long.
 */
#include "desktop/src/tasks/task_progress.hpp"

#include "core/utf8.hpp"
#include "desktop/src/projects/data_folder.hpp"
#include "desktop/src/shell/root_path.hpp"
#include "desktop/src/commands/path_text.hpp"
#include "platform/xdg_dirs.hpp"

#include <algorithm>

namespace orvane::desktop::tasks {

namespace fs = std::filesystem;

Result<fs::path> task_metadata_path() { return projects::data_file_path(kTaskProgressFile); }

Result<std::vector<Metadata>> load_task_metadata(const fs::path& file) {
    auto bytes = platform::read_file_head(file, kMaxTaskProgressBytes);
    if (!bytes)
        return std::unexpected(std::move(bytes.error()));
    if (!*bytes)
        return std::vector<Metadata>{};
    if ((*bytes)->size() > kMaxTaskProgressBytes)
        return fail(std::string(kTaskListTooLarge));
    return core::json::read<std::vector<Metadata>>(**bytes);
}

Result<void> save_task_metadata(const fs::path& file, const Metadata& record) {
    auto records = load_task_metadata(file);
    if (!records)
        return std::unexpected(std::move(records.error()));
    std::erase_if(*records, [&](const Metadata& old) { return projects::same_root(old.project, record.project); });
    records->insert(records->begin(), record);
    // With 12 other projects stored, the insert makes 13 and the resize drops the last, the one
    // saved longest ago.
    if (records->size() > kMaxTaskRecords)
        records->resize(kMaxTaskRecords);
    // The writer would put U+FFFD in place of bad bytes, naming another folder.
    if (!core::is_valid_utf8(record.project))
        return fail(std::string(commands::kPathNotUtf8));
    const std::string text = core::json::compact(*records);
    if (text.size() > kMaxTaskProgressBytes)
        return fail(std::string(kTaskListTooLarge));
    if (!file.has_parent_path() || !file.has_filename())
        return fail(std::string(kNoMetadataFolder));
    return projects::save_data_file(file, text);
}

}  // namespace orvane::desktop::tasks
