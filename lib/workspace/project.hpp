// The opened project folder and bounded reads of its files. Every access goes through the
// folder handle of a `ProjectRoot`, so no path can reach outside the folder. A read returns
// a file only when it is a regular file of at most 256 KiB of UTF-8 text without zero bytes
// and without anything the secret guard takes for a credential; it comes back with its
// version, the SHA-256 of its bytes, which edits check before they write.
#pragma once
#include "core/result.hpp"
#include "platform/beneath.hpp"
#include "workspace/draft_store.hpp"
#include "workspace/file_text.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::workspace {

inline constexpr std::size_t kMaxFileBytes = 262'144;
inline constexpr std::size_t kReadCap = kMaxFileBytes + 1;  // one more, to notice growth

inline constexpr std::string_view kNotRegularFile = "Выберите обычный текстовый файл размером до 256 КБ";
inline constexpr std::string_view kBinaryOrTooLarge = "Файл бинарный или превышает 256 КБ";
inline constexpr std::string_view kNotUtf8 = "Поддерживаются текстовые файлы UTF-8";

struct ProjectRoot {
    std::string path;      // canonical absolute path of the folder
    platform::Folder dir;  // every read and write of a project file is relative to it
    // Desktop agent runs only: edits go here instead of to disk (see draft_store.hpp).
    std::shared_ptr<DraftStore> drafts;

    // A second handle on the same folder that carries `store` (empty: none).
    Result<ProjectRoot> with_drafts(std::shared_ptr<DraftStore> store) const;
};

// Canonicalises `folder` (relative to the current folder, links resolved) and opens it. A
// text holding a zero byte names no folder: the system's "Invalid argument".
Result<ProjectRoot> open_project(std::string_view folder);

// Reads `path` below `dir` with the limits above. Does not filter the path: callers that
// pass a path from outside run check_project_path first. The path is read name by name as
// the filter reads it, so a trailing separator is ignored: "a/" names the file a.
Result<FileText> read_text_file(const platform::Folder& dir, std::string_view path);

// check_project_path, then read_text_file from the project's folder.
Result<FileText> read_project_file(const ProjectRoot& project, std::string_view path);

// The read of `path` from the project's drafts when the project carries a store and it
// holds one for the path, else from disk. The path is filtered first.
Result<FileText> read_draft_aware_file(const ProjectRoot& project, std::string_view path);

// The two halves of read_text_file, for callers that read many files (search): the bounded
// read of a regular file's bytes into `out` (reusing its allocation), and the content
// checks (zero byte, UTF-8, secret guard) of bytes read that way.
Result<void> read_file_bytes(const platform::Folder& dir, std::string_view path, std::string& out);
// The same limits for a path that a walk has just reported as a regular file: the file is
// opened first and checked through the open handle, which saves a lookup per file. (A
// FIFO or device swapped in meanwhile is opened without blocking and then refused.)
Result<void> read_walked_file_bytes(const platform::Folder& dir, std::string_view path, std::string& out);
Result<void> check_file_text(std::string_view bytes);

}  // namespace orvane::workspace
