// File access beneath a folder. A folder is opened once as a handle; every later path is
// relative to it and is resolved so that it can never reach anything outside: "..", absolute
// forms and links that lead out fail, links whose targets stay inside are followed where an
// operation says so. Files are opened so that a link, a FIFO or a device at the final name
// neither slips through nor blocks the caller.
//
// Relative paths here use "/" between names; turning a user's path into that form (and
// filtering it) is the caller's business. A path holding a zero byte is refused with the
// system's "Invalid argument", never cut short.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/unique_fd.hpp"

namespace orvane::platform {

// Nothing when the system can take `path` as an absolute path: it begins with "/" and holds no
// zero byte (the system's calls would end the path there and so name another entry).
// Otherwise the system's "Invalid argument".
Result<void> check_absolute_path(std::string_view path);

enum class EntryKind : std::uint8_t { file, directory, link, other };  // other: FIFO, socket, device

struct EntryInfo {
    EntryKind kind = EntryKind::other;
    std::uint64_t size = 0;
    std::uint32_t permissions = 0;  // permission bits, set-id and sticky bits included
    // Last-write time since 1970-01-01 00:00:00 UTC: whole seconds (negative before it) and
    // the nanoseconds within that second.
    std::int64_t modified_seconds = 0;
    std::uint32_t modified_nanoseconds = 0;
};

enum class Follow : std::uint8_t { no, yes };  // whether a link at the final name is followed

// A file opened for reading.
class OpenFile {
public:
    OpenFile() = default;
    explicit OpenFile(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

    // A file outside any project folder (a user's configuration file, a document the user
    // chose), by absolute path. Opened like every file here: never blocking on a FIFO or
    // device. With Follow::no a link at the final name fails with ELOOP.
    static Result<OpenFile> open(const std::string& absolute_path, Follow follow = Follow::yes);

    Result<EntryInfo> info() const;
    // Reads from the current position until `buffer` is full or the file ends; answers the
    // number of bytes read.
    Result<std::size_t> read(std::span<char> buffer);
    // The descriptor, for a library that reads the file itself.
    UniqueFd into_fd() && noexcept { return std::move(fd_); }

private:
    UniqueFd fd_;
};

// An open folder. Movable, not copyable; `duplicate` gives a second handle.
class Folder {
public:
    Folder() = default;

    // Opens a folder by absolute path. The entry must be a folder and not itself a link
    // (the system's "Not a directory" otherwise).
    static Result<Folder> open(const std::string& absolute_path);

    // The same folder resolved name by name with O_NOFOLLOW opens instead of openat2, as on
    // systems without openat2; handles derived from it keep that choice. For tests.
    Folder resolving_by_walk() &&;
    bool resolves_by_walk() const noexcept { return walk_; }

    int fd() const noexcept { return fd_.get(); }
    bool valid() const noexcept { return fd_.valid(); }

    // A second handle that shares this one's read position (so not for listing entries
    // while the first is listed); open_folder("") gives an independent one.
    Result<Folder> duplicate() const;
    // A folder below this one; links on the way are followed while they stay inside.
    Result<Folder> open_folder(std::string_view path) const;
    // The folder entry `name` of this folder itself, never through a link.
    Result<Folder> open_child_folder(std::string_view name) const;
    Result<EntryInfo> info(std::string_view path, Follow follow) const;
    // Opens a file for reading. A link at the final name is refused; links on the way are
    // followed while they stay inside. The caller checks `info()` for a regular file.
    Result<OpenFile> open_file(std::string_view path) const;

    // Removes the file (or link) `name` of this folder itself; never a folder.
    Result<void> remove_file(std::string_view name) const;

    // Whether both handles are one folder (the same device and inode), however each was
    // reached: a folder renamed away and replaced by another at the same path is not.
    Result<bool> same_directory(const Folder& other) const;

    // Calls `each` for every entry except "." and "..", in the order the system lists them.
    // Not for concurrent use on one handle.
    Result<void> read_entries(const std::function<void(std::string_view name, EntryKind kind)>& each) const;

    // Moves the entry `name` of this folder to `to_name` in `to`, never replacing anything
    // there: an existing entry of that name, an empty folder or a link included, answers the
    // system's "File exists". Both are plain names.
    Result<void> move_new(std::string_view name, const Folder& to, std::string_view to_name) const;

private:
    Folder(UniqueFd fd, bool walk) noexcept : fd_(std::move(fd)), walk_(walk) {}

    UniqueFd fd_;
    bool walk_ = false;
};

}  // namespace orvane::platform
