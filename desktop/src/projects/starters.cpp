/*
 * Turns compiled-in assets into a list of files and writes them into a project folder that has no
 * entries. Each created file yields an undo record, and the records are the only memory of what
 * has to be removed if a later file fails. The rollback reports the first failure, not its own,
 * and adds a hint when something could not be removed.
 */
#include "desktop/src/projects/starters.hpp"

#include "desktop/host/assets.hpp"
#include "desktop/src/projects/file_edits.hpp"

namespace orvane::desktop::projects {

// Generated from starters/<kind>/ by orvane_embed_assets.
std::span<const host::Asset> django_starter();
std::span<const host::Asset> canvas_starter();
std::span<const host::Asset> godot_starter();

std::vector<StarterFile> starter_files(Starter kind) {
    const auto assets = kind == Starter::django   ? django_starter()
                        : kind == Starter::canvas ? canvas_starter()
                                                  : godot_starter();
    std::vector<StarterFile> files;
    // The first character of the asset path is cut off, leaving a bare name such as "manage.py".
    // The text is a view of the asset's bytes, not a copy.
    for (const auto& asset : assets)
        files.push_back(
            {asset.path.substr(1), {reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()}});
    return files;
}

Result<bool> is_folder_empty(const workspace::ProjectRoot& project) {
    auto own = project.dir.open_folder("");
    if (!own)
        return std::unexpected(std::move(own.error()));
    bool empty = true;
    auto listed = own->read_entries([&](std::string_view, platform::EntryKind) { empty = false; });
    // A listing that fails must not pass for an empty folder, so the flag is used only after this
    // check.
    if (!listed)
        return std::unexpected(std::move(listed.error()));
    return empty;
}

Result<void> write_starter(const workspace::ProjectRoot& project, Starter kind) {
    auto empty = is_folder_empty(project);
    if (!empty)
        return std::unexpected(std::move(empty.error()));
    if (!*empty)
        return fail(std::string(kFolderNotEmpty));
    return write_files(project, starter_files(kind));
}

Result<void> write_files(const workspace::ProjectRoot& project, std::span<const StarterFile> files) {
    std::vector<workspace::UndoRecord> written;
    // The file that fails has no record, so the rollback touches only the ones before it.
    for (const auto& file : files) {
        auto created = create_checked_file(project, file.name, file.text);
        if (!created)
            return std::unexpected(roll_back_files(project, written, file.name, created.error()));
        written.push_back(std::move(*created));
    }
    return {};
}

Error roll_back_files(const workspace::ProjectRoot& project, std::span<const workspace::UndoRecord> written,
                      std::string_view failed, const Error& failure) {
    // revert_edit stands left of the && below, so it runs for every record even after one has
    // failed.
    bool all_removed = true;
    for (auto record = written.rbegin(); record != written.rend(); ++record)
        all_removed = revert_edit(project, *record).has_value() && all_removed;
    std::string text = "Не удалось создать файл " + std::string(failed) + ": " + failure.text;
    if (!all_removed)
        text += kCheckLeftFiles;
    return Error{std::move(text)};
}

}  // namespace orvane::desktop::projects
