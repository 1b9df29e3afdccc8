#include "desktop/src/projects/file_edits.hpp"

#include "core/secret.hpp"

namespace orvane::desktop::projects {

using workspace::EditResult;
using workspace::UndoRecord;

Result<UndoRecord> create_checked_file(const workspace::ProjectRoot& project, std::string_view path,
                                       std::string_view text) {
    if (auto ok = workspace::check_edit_size(text); !ok)
        return std::unexpected(std::move(ok.error()));
    return workspace::create_project_file(project, path, text);
}

Result<void> revert_edit(const workspace::ProjectRoot& project, const UndoRecord& record) {
    auto parent = workspace::open_parent_dir(project, record.path);
    if (!parent)
        return std::unexpected(std::move(parent.error()));
    if (record.before) {
        auto written = workspace::replace_file_if_unchanged(parent->dir, parent->name, record.hash, *record.before);
        if (!written)
            return std::unexpected(std::move(written.error()));
        return {};
    }
    auto current = workspace::read_text_file(parent->dir, parent->name);
    if (!current)
        return std::unexpected(std::move(current.error()));
    core::wipe(current->text);
    if (current->hash != record.hash)
        return fail(std::string(kCreatedFileChanged));
    return parent->dir.remove_file(parent->name);
}

Result<EditResult> write_accepted_text(const workspace::ProjectRoot& project, std::string_view path,
                                       std::optional<std::string_view> original_hash, std::string_view text) {
    if (auto ok = workspace::check_edit_size(text); !ok)
        return std::unexpected(std::move(ok.error()));
    if (!original_hash) {
        auto created = workspace::create_project_file(project, path, text);
        if (!created)
            return std::unexpected(std::move(created.error()));
        std::string hash = created->hash;
        return EditResult{std::move(hash), std::move(*created)};
    }
    auto parent = workspace::open_parent_dir(project, path);
    if (!parent)
        return std::unexpected(std::move(parent.error()));
    auto current = workspace::read_text_file(parent->dir, parent->name);
    if (!current)
        return std::unexpected(std::move(current.error()));
    UndoRecord record{std::string(path), {}, std::move(current->text)};
    if (current->hash != *original_hash)
        return fail(std::string(kChangedSinceDraft));
    auto written = workspace::replace_file_if_unchanged(parent->dir, parent->name, *original_hash, text);
    if (!written)
        return std::unexpected(std::move(written.error()));
    record.hash = *written;
    return EditResult{std::move(*written), std::move(record)};
}

}  // namespace orvane::desktop::projects
