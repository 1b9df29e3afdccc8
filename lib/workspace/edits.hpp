// Changes to project files, in two forms only: replacing exactly one occurrence of a
// fragment in a file the caller read before (checked against that read's version), and
// creating a file under a name that is still free. Both write a temporary file beside the
// target (".orvane-" and a UUID), flush it to disk and only then give it the target's
// name, so a reader never sees half a file; whatever fails, the target keeps its content and
// no temporary file stays behind.
#pragma once
#include "core/result.hpp"
#include "platform/beneath.hpp"
#include "workspace/project.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::workspace {

inline constexpr std::string_view kBadFragmentSize = "Некорректный размер фрагмента правки";
inline constexpr std::string_view kChangedSinceRead = "Файл изменился. Откройте сравнение заново";
inline constexpr std::string_view kNotExactlyOnce = "Исходный фрагмент должен встречаться ровно один раз";
inline constexpr std::string_view kEditTooLarge = "Правка превышает лимит текстового файла";
inline constexpr std::string_view kChangedDuringWrite = "Файл изменился во время записи";
inline constexpr std::string_view kNewFileTooLarge = "Новый файл превышает лимит текста";
inline constexpr std::string_view kNoFolderPart = "Путь к файлу не указан";
inline constexpr std::string_view kNoFileName = "Имя файла не указано";
inline constexpr std::string_view kDraftTooLarge = "Файл превышает допустимый размер текста";

// The record of one change, the unit of the desktop's undo list. `before` is project text:
// it is wiped when the record goes.
struct UndoRecord {
    std::string path;                   // as the caller gave it
    std::string hash;                   // version of the text the change wrote
    std::optional<std::string> before;  // the whole text before; none for a created file

    UndoRecord() = default;
    UndoRecord(std::string path, std::string hash, std::optional<std::string> before)
        : path(std::move(path)), hash(std::move(hash)), before(std::move(before)) {}
    UndoRecord(UndoRecord&&) noexcept = default;
    UndoRecord& operator=(UndoRecord&&) noexcept = default;
    UndoRecord(const UndoRecord&) = default;
    UndoRecord& operator=(const UndoRecord&) = default;
    ~UndoRecord();
};

// What an edit yields: the version of the new text and the change's record.
struct EditResult {
    std::string hash;
    UndoRecord record;
};

struct ParentDir {
    platform::Folder dir;
    std::string name;  // the final name of the path
};

// Filters the path and opens the folder that holds its final name (the project's own folder
// for a top-level file). Missing folders are not created. The final name is the last name the
// filter reads, so "a.txt/" names the file a.txt.
Result<ParentDir> open_parent_dir(const ProjectRoot& project, std::string_view path);

// Replaces the existing file `name` in `dir` with `text`, provided the file still has the
// version `expected` once the new bytes are on disk. The new file keeps the old one's
// permission bits. Answers the new version.
Result<std::string> replace_file_if_unchanged(const platform::Folder& dir, std::string_view name,
                                              std::string_view expected, std::string_view text);

// Creates a new file; an existing file or folder of that name is never replaced. With a
// draft store attached, records a new-file draft instead of writing.
Result<UndoRecord> create_project_file(const ProjectRoot& project, std::string_view path, std::string_view text);

// Replaces the one occurrence of `old_fragment` in the file with `new_fragment`. The command
// line's edit: the new text passes the secret guard, and write_file_atomic's size limit.
Result<EditResult> replace_in_file(const ProjectRoot& project, std::string_view path, std::string_view expected,
                                   std::string_view old_fragment, std::string_view new_fragment);

// The text replace_in_file would write, without the secret check and without writing:
// fragment sizes, the version check against `current`, the fragments brought to the file's
// line ending (CR LF only when every line break of the file is CR LF), and exactly one
// non-overlapping, case-sensitive occurrence. For the desktop's drafts.
Result<std::string> compute_replacement(const FileText& current, std::string_view expected,
                                        std::string_view old_fragment, std::string_view new_fragment);

// The desktop's check of an edit text: at most 256 KiB, no zero byte, no secret.
Result<void> check_edit_size(std::string_view text);

// The desktop's replace: the same replacement checked with check_edit_size. Without a draft
// store it writes the file (write_file_atomic against `expected`); with one, the look-up of
// the path's draft, the disk read when there is none, the replacement and the new draft
// happen under one hold of the store's lock, and the project is not touched. The record's
// `before` is the text the edit started from (the draft's, when there was one).
Result<EditResult> stage_replace(const ProjectRoot& project, std::string_view path, std::string_view expected,
                                 std::string_view old_fragment, std::string_view new_fragment);

}  // namespace orvane::workspace
