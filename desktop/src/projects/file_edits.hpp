// The desktop's writes to the open project outside an agent run: checked creates, undoing a
// saved change, and writing an accepted draft. Every text written passes check_edit_size
// first (at most 256 KiB, no zero byte, no secret), and every change answers the record
// that lets it be undone.
#pragma once
#include "core/result.hpp"
#include "workspace/edits.hpp"
#include "workspace/project.hpp"

#include <optional>
#include <string_view>

namespace orvane::desktop::projects {

inline constexpr std::string_view kCreatedFileChanged = "Новый файл уже изменён. Отмена остановлена";
inline constexpr std::string_view kChangedSinceDraft = "Файл изменился после подготовки правки";

// check_edit_size, then the library's create: a new file only, never replacing one.
Result<workspace::UndoRecord> create_checked_file(const workspace::ProjectRoot& project, std::string_view path,
                                                  std::string_view text);

// Undoes one change: puts `before` back while the file still holds what the change wrote,
// or removes a created file while it still holds its created text.
Result<void> revert_edit(const workspace::ProjectRoot& project, const workspace::UndoRecord& record);

// Writes an accepted draft. A new file (no original hash) is created, never replacing one;
// an existing one is rewritten only while it still has the draft's original hash.
Result<workspace::EditResult> write_accepted_text(const workspace::ProjectRoot& project, std::string_view path,
                                                  std::optional<std::string_view> original_hash, std::string_view text);

}  // namespace orvane::desktop::projects
