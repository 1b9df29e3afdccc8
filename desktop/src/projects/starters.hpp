// Starter projects: a few plain UTF-8 files written into an empty folder before it opens.
// The texts are compiled in from starters/<kind>/ in their writing order. A file that cannot
// be created undoes the ones written before it, newest first.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "workspace/edits.hpp"
#include "workspace/project.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace orvane::desktop::projects {

enum class Starter { django, canvas, godot };

constexpr auto json_shape(core::json::Of<Starter>) { return core::json::names<Starter>("django", "canvas", "godot"); }

inline constexpr std::string_view kFolderNotEmpty =
    "Шаблон можно создать в пустой папке. Выбранная папка уже содержит файлы.";
inline constexpr std::string_view kCheckLeftFiles = ". Проверьте оставшиеся файлы в папке.";

struct StarterFile {
    std::string_view name;  // directly in the project folder
    std::string_view text;
};

// The files of a kind, in writing order.
std::vector<StarterFile> starter_files(Starter kind);

// Whether the folder has no entry at all, hidden ones and folders included. Lists through a
// handle of its own, so the project's handle keeps its read position.
Result<bool> is_folder_empty(const workspace::ProjectRoot& project);

// Writes the kind's files into the empty project folder.
Result<void> write_starter(const workspace::ProjectRoot& project, Starter kind);

// The writing and rollback of write_starter, for any list of files.
Result<void> write_files(const workspace::ProjectRoot& project, std::span<const StarterFile> files);

// Reverts the files written so far, newest first, trying every one, and answers the error
// that names the file `failed` could not create; it asks the user to check the folder when
// some file could not be removed (one changed since it was written stays).
Error roll_back_files(const workspace::ProjectRoot& project, std::span<const workspace::UndoRecord> written,
                      std::string_view failed, const Error& failure);

}  // namespace orvane::desktop::projects
