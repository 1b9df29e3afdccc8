#include "workspace/project.hpp"

#include "platform/sha256.hpp"
#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"
#include "platform/os_error.hpp"
#include "workspace/project_path.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvane::workspace {
namespace {

// A user's path with Windows rules turned into the "/" form the folder layer resolves. A
// rooted path stays rooted, so that the layer refuses it instead of reading it as relative.
std::string native(std::string_view path) {
    if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
        return "/" + to_native_path(path);
    return to_native_path(path);
}

}  // namespace

Result<ProjectRoot> ProjectRoot::with_drafts(std::shared_ptr<DraftStore> store) const {
    auto copy = dir.duplicate();
    if (!copy)
        return std::unexpected(copy.error());
    return ProjectRoot{path, std::move(*copy), std::move(store)};
}

Result<ProjectRoot> open_project(std::string_view folder) {
    // The system's calls would take the text up to the zero byte: another folder.
    if (folder.find('\0') != std::string_view::npos)
        return platform::fail_errno(EINVAL);
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(std::filesystem::path(folder), ec);
    if (ec)
        return platform::fail_errno(ec.value());
    auto dir = platform::Folder::open(canonical.string());
    if (!dir)
        return std::unexpected(dir.error());
    return ProjectRoot{canonical.string(), std::move(*dir), nullptr};
}

namespace {

// Reads an opened file whose entry passed the checks, within the limits.
Result<void> read_opened(platform::OpenFile& file, std::string& out) {
    // The entry may have been swapped since it was checked: look at what was opened.
    auto opened = file.info();
    if (!opened)
        return std::unexpected(opened.error());
    if (opened->kind != platform::EntryKind::file || opened->size > kMaxFileBytes)
        return fail(std::string(kNotRegularFile));
    // Sized for the file as it is; grown to the cap only when it grows while being read.
    out.resize(std::min<std::size_t>(opened->size + 1, kReadCap));
    std::size_t total = 0;
    while (true) {
        auto n = file.read(std::span(out.data() + total, out.size() - total));
        if (!n)
            return std::unexpected(n.error());
        total += *n;
        if (total < out.size() || out.size() == kReadCap)
            break;
        out.resize(kReadCap);
    }
    out.resize(total);
    if (total > kMaxFileBytes)
        return fail(std::string(kBinaryOrTooLarge));
    return {};
}

}  // namespace

Result<void> read_file_bytes(const platform::Folder& dir, std::string_view path, std::string& out) {
    const std::string where = native(path);
    auto info = dir.info(where, platform::Follow::no);
    if (!info)
        return std::unexpected(info.error());
    if (info->kind != platform::EntryKind::file || info->size > kMaxFileBytes)
        return fail(std::string(kNotRegularFile));
    auto file = dir.open_file(where);
    if (!file)
        return std::unexpected(file.error());
    return read_opened(*file, out);
}

Result<void> read_walked_file_bytes(const platform::Folder& dir, std::string_view path, std::string& out) {
    auto file = dir.open_file(native(path));
    if (!file)
        return std::unexpected(file.error());
    return read_opened(*file, out);
}

Result<void> check_file_text(std::string_view bytes) {
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
        return fail(std::string(kBinaryOrTooLarge));
    if (!core::is_valid_utf8(bytes))
        return fail(std::string(kNotUtf8));
    return guard::find_secret(bytes);
}

Result<FileText> read_text_file(const platform::Folder& dir, std::string_view path) {
    FileText file;
    if (auto read = read_file_bytes(dir, path, file.text); !read)
        return std::unexpected(read.error());
    if (auto checked = check_file_text(file.text); !checked)
        return std::unexpected(checked.error());
    file.hash = platform::sha256_hex(file.text);
    return file;
}

Result<FileText> read_project_file(const ProjectRoot& project, std::string_view path) {
    if (auto allowed = check_project_path(path); !allowed)
        return std::unexpected(allowed.error());
    return read_text_file(project.dir, path);
}

Result<FileText> read_draft_aware_file(const ProjectRoot& project, std::string_view path) {
    if (auto allowed = check_project_path(path); !allowed)
        return std::unexpected(allowed.error());
    if (project.drafts) {
        auto draft = project.drafts->draft_text(path);
        if (!draft)
            return std::unexpected(draft.error());
        if (*draft) {
            FileText file{platform::sha256_hex(**draft), std::move(**draft)};
            return file;
        }
    }
    return read_text_file(project.dir, path);
}

}  // namespace orvane::workspace
