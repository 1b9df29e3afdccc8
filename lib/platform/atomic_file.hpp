// Atomic file writes: the new bytes go to a temporary file beside the target (".orvane-"
// and a version-4 UUID, or ".tmp" and six random letters and digits), are flushed to disk, and only then take the target's name, so a
// reader sees the old file or the new one, never a half-written one. The temporary file is
// removed on every path that does not end in that rename or link.
//
// Folders are named by an open directory descriptor (`dir_fd`, e.g. O_DIRECTORY from a
// project root) and files by a single name inside it, so nothing here resolves a path the
// caller has not already opened. The path overloads open the parent folder first.
#pragma once
#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace orvane::platform {

// How a temporary file is named: ".orvane-" and a version-4 UUID, or the short form ".tmp"
// and six random letters and digits (another name is drawn while one is taken).
enum class TempName { uuid, short_random };

// A temporary file being written in a folder. It becomes a real file only through
// `replace` or `rename_new`; dropped before that, it removes itself. `dir_fd` is borrowed and
// must stay open for the object's lifetime.
class PendingFile {
public:
    // Creates the temporary file as a new file only (never opening an existing one) with
    // `mode` as narrowed by the umask.
    static Result<PendingFile> create(int dir_fd, std::filesystem::perms mode, TempName form = TempName::uuid);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    ~PendingFile();

    const std::string& temp_name() const noexcept { return temp_name_; }

    // Gives the temporary file the permission bits (and, where allowed, the owner) of the
    // existing file `target` in the same folder, following links. Fails when it is missing.
    Result<void> copy_mode_from(std::string_view target);
    Result<void> set_mode(std::filesystem::perms mode);
    Result<void> write(std::string_view bytes);
    // Asks the system to start writing `length` bytes from `offset` to the disk without
    // waiting for it, so that the final flush of a long file has little left to do.
    void start_writeback(std::uint64_t offset, std::uint64_t length) noexcept;

    // Flushes the file to disk and closes it, for callers that check something between the
    // flush and the rename (a version check); `replace` and `rename_new` then skip the flush.
    Result<void> flush();

    // Flushes the file to disk and renames it over `target`, replacing whatever file has
    // that name; then flushes the folder.
    Result<void> replace(std::string_view target);
    // Flushes the file to disk and renames it to `target`, which must not exist: an
    // existing file or folder of that name is never replaced (EEXIST). Then flushes the
    // folder.
    Result<void> rename_new(std::string_view target);

private:
    PendingFile(int dir_fd, UniqueFd fd, std::string temp_name) noexcept;
    Result<void> flush_and_close();
    void discard() noexcept;

    int dir_fd_;
    UniqueFd fd_;
    std::string temp_name_;  // empty once the file has become the target or is gone
};

// Writes `bytes` as the file `name` in `dir_fd`, replacing it atomically. An existing
// target keeps its permission bits (and owner, where allowed); a new file gets
// `new_file_mode` narrowed by the umask.
Result<void> write_file_atomic(int dir_fd, std::string_view name, std::string_view bytes,
                               std::filesystem::perms new_file_mode);
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                               std::filesystem::perms new_file_mode);

// Opens a folder as a directory descriptor for the calls above.
Result<UniqueFd> open_directory(const std::filesystem::path& path);

}  // namespace orvane::platform
