// Atomic file writes: the new bytes go to a temporary file in the target's folder, are flushed
// to disk, and only then take the target's name, so a reader sees the old file or the new
// one, never a half-written one. Where the file system allows it the temporary file has no
// name at all until it is whole and flushed, so nothing of a write that never finished can
// stay behind, whatever ends the program; elsewhere it is named (".orvane-" and a version-4
// UUID, or ".tmp" and six random letters and digits), removed on every path that does not end
// in the rename or link, and by remove_leftovers (platform/leftovers.hpp) on the way out.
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

// How a temporary file is named when it has a name: ".orvane-" and a version-4 UUID, or the
// short form ".tmp" and six random letters and digits (another name is drawn while one is
// taken).
enum class TempName { uuid, short_random };
// Whether the file may be made without a name (O_TMPFILE). `never` makes the named form,
// which file systems without unnamed files get anyway.
enum class Unnamed { when_possible, never };

// A temporary file being written in a folder. It becomes a real file only through
// `replace` or `rename_new`; dropped before that, it removes itself. `dir_fd` is borrowed and
// must stay open for the object's lifetime.
class PendingFile {
public:
    // Creates the temporary file as a new file only (never opening an existing one) with
    // `mode` as narrowed by the umask.
    static Result<PendingFile> create(int dir_fd, std::filesystem::perms mode, TempName form = TempName::uuid,
                                      Unnamed unnamed = Unnamed::when_possible);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    ~PendingFile();

    // The name the file has in the folder while it is written, or, for an unnamed one, the
    // name it takes for the moment of `replace`.
    const std::string& temp_name() const noexcept { return temp_name_; }
    // Whether the folder shows no entry for the file until it takes the target's name.
    bool unnamed() const noexcept { return !named_; }

    // Gives the temporary file the permission bits (and, where allowed, the owner) of the
    // existing file `target` in the same folder, following links. Fails when it is missing.
    Result<void> copy_mode_from(std::string_view target);
    Result<void> set_mode(std::filesystem::perms mode);
    Result<void> write(std::string_view bytes);
    // Asks the system to start writing `length` bytes from `offset` to the disk without
    // waiting for it, so that the final flush of a long file has little left to do.
    void start_writeback(std::uint64_t offset, std::uint64_t length) noexcept;

    // Flushes the file to disk, for callers that check something between the flush and the
    // rename (a version check); `replace` and `rename_new` then skip the flush.
    Result<void> flush();

    // Flushes the file to disk and renames it over `target`, replacing whatever file has
    // that name; then flushes the folder.
    Result<void> replace(std::string_view target);
    // Flushes the file to disk and gives it the name `target`, which must not exist: an
    // existing file or folder of that name is never replaced (EEXIST). Then flushes the
    // folder.
    Result<void> rename_new(std::string_view target);

private:
    PendingFile(int dir_fd, UniqueFd fd, std::string temp_name, TempName form, bool named) noexcept;
    Result<void> take_temp_name();
    void committed() noexcept;
    void discard() noexcept;

    int dir_fd_;
    UniqueFd fd_;
    std::string temp_name_;  // empty once the file has become the target or is gone
    TempName form_;
    bool named_;  // an entry `temp_name_` exists in the folder (registered as a leftover)
    bool flushed_ = false;
};

// The permission bits of a written file. `keep`: an existing target keeps its bits (and
// owner, where allowed) and a new file gets the mode narrowed by the umask, as an editor
// saving someone's file would. `exact`: the file gets the mode exactly, whatever the target
// had, for the program's own data files.
enum class FileMode { keep, exact };

// Writes `bytes` as the file `name` in `dir_fd`, replacing it atomically, with the
// permission bits that `rule` chooses from `mode`.
Result<void> write_file_atomic(int dir_fd, std::string_view name, std::string_view bytes, std::filesystem::perms mode,
                               FileMode rule = FileMode::keep);
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode,
                               FileMode rule = FileMode::keep);

// Opens a folder as a directory descriptor for the calls above.
Result<UniqueFd> open_directory(const std::filesystem::path& path);

}  // namespace orvane::platform
