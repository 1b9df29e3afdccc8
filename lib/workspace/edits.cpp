#include "workspace/edits.hpp"

#include "core/secret.hpp"
#include "platform/sha256.hpp"
#include "guard/secret_guard.hpp"
#include "platform/atomic_file.hpp"
#include "workspace/project_path.hpp"

#include <cerrno>
#include <cstring>

namespace orvane::workspace {
namespace {

namespace fs = std::filesystem;

bool fits_text_file(std::string_view text) {
    return text.size() <= kMaxFileBytes && std::memchr(text.data(), '\0', text.size()) == nullptr;
}

// Every CR LF to LF, then every LF to `eol`; a lone CR stays.
std::string adapt_line_endings(std::string_view fragment, std::string_view eol) {
    std::string out;
    out.reserve(fragment.size() + (eol.size() > 1 ? fragment.size() / 8 : 0));
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        if (fragment[i] == '\r' && i + 1 < fragment.size() && fragment[i + 1] == '\n')
            continue;  // the LF that follows stands for both
        if (fragment[i] == '\n')
            out.append(eol);
        else
            out.push_back(fragment[i]);
    }
    return out;
}

std::string_view line_ending_of(std::string_view text) {
    std::size_t crlf = 0, lf = 0;
    for (std::size_t i = 0; (i = text.find('\n', i)) != std::string_view::npos; ++i) {
        ++lf;
        if (i > 0 && text[i - 1] == '\r')
            ++crlf;
    }
    return crlf > 0 && crlf == lf ? "\r\n" : "\n";
}

// Wipes the strings it was given when it goes, on every path out.
class Wiper {
public:
    Wiper(std::initializer_list<std::string*> texts) : texts_(texts) {}
    ~Wiper() {
        for (auto* text : texts_)
            core::wipe(*text);
    }
    Wiper(const Wiper&) = delete;
    Wiper& operator=(const Wiper&) = delete;

private:
    std::vector<std::string*> texts_;
};

}  // namespace

Result<ParentDir> open_parent_dir(const ProjectRoot& project, std::string_view path) {
    if (auto allowed = check_project_path(path); !allowed)
        return std::unexpected(allowed.error());
    const auto names = split_project_path(path);
    if (names.empty())
        return fail(std::string(kNoFolderPart));
    std::string folder;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (i > 0)
            folder.push_back('/');
        folder.append(names[i]);
    }
    auto dir = folder.empty() ? project.dir.duplicate() : project.dir.open_folder(folder);
    if (!dir)
        return std::unexpected(dir.error());
    return ParentDir{std::move(*dir), std::string(names.back())};
}

Result<std::string> replace_file_if_unchanged(const platform::Folder& dir, std::string_view name,
                                              std::string_view expected, std::string_view text) {
    if (!fits_text_file(text))
        return fail(std::string(kEditTooLarge));
    // Readable by the owner only until it takes the target's permission bits, all of them:
    // a script stays executable and a private file stays private.
    auto temp = platform::PendingFile::create(dir.fd(), fs::perms::owner_read | fs::perms::owner_write);
    if (!temp)
        return std::unexpected(temp.error());
    if (auto ok = temp->copy_mode_from(name); !ok)
        return std::unexpected(ok.error());
    if (auto ok = temp->write(text); !ok)
        return std::unexpected(ok.error());
    if (auto ok = temp->flush(); !ok)
        return std::unexpected(ok.error());
    // The caller's version was checked before; a writer that came in since is caught here.
    auto current = read_text_file(dir, name);
    if (!current)
        return std::unexpected(current.error());
    core::wipe(current->text);
    if (current->hash != expected)
        return fail(std::string(kChangedDuringWrite));
    if (auto ok = temp->replace(name); !ok)
        return std::unexpected(ok.error());
    return platform::sha256_hex(text);
}

Result<void> check_edit_size(std::string_view text) {
    if (!fits_text_file(text))
        return fail(std::string(kDraftTooLarge));
    return guard::find_secret(text);
}

Result<UndoRecord> create_project_file(const ProjectRoot& project, std::string_view path, std::string_view text) {
    if (project.drafts) {
        if (auto ok = check_edit_size(text); !ok)
            return std::unexpected(ok.error());
    } else {
        if (!fits_text_file(text))
            return fail(std::string(kNewFileTooLarge));
        if (auto ok = guard::find_secret(text); !ok)
            return std::unexpected(ok.error());
    }
    auto parent = open_parent_dir(project, path);
    if (!parent)
        return std::unexpected(parent.error());

    if (project.drafts) {
        auto recorded = project.drafts->add_new_file(path, text, [&]() -> Result<void> {
            auto info = parent->dir.info(parent->name, platform::Follow::no);
            if (info)
                return fail(std::string(kFileExists));
            if (info.error().os_code != ENOENT)
                return std::unexpected(info.error());
            return {};
        });
        if (!recorded)
            return std::unexpected(recorded.error());
    } else {
        auto temp = platform::PendingFile::create(
            parent->dir.fd(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        if (!temp)
            return std::unexpected(temp.error());
        if (auto ok = temp->write(text); !ok)
            return std::unexpected(ok.error());
        if (auto ok = temp->rename_new(parent->name); !ok)
            return std::unexpected(ok.error());
    }
    return UndoRecord{std::string(path), platform::sha256_hex(text), std::nullopt};
}

Result<std::string> compute_replacement(const FileText& current, std::string_view expected,
                                        std::string_view old_fragment, std::string_view new_fragment) {
    if (old_fragment.empty() || old_fragment.size() > kMaxFileBytes || new_fragment.size() > kMaxFileBytes)
        return fail(std::string(kBadFragmentSize));
    if (current.hash != expected)
        return fail(std::string(kChangedSinceRead));
    const std::string_view text = current.text;
    const auto eol = line_ending_of(text);
    std::string old_adapted = adapt_line_endings(old_fragment, eol);
    std::string new_adapted = adapt_line_endings(new_fragment, eol);
    Wiper wipe{&old_adapted, &new_adapted};

    const auto at = text.find(old_adapted);
    if (at == std::string_view::npos || text.find(old_adapted, at + old_adapted.size()) != std::string_view::npos)
        return fail(std::string(kNotExactlyOnce));
    std::string result;
    result.reserve(text.size() - old_adapted.size() + new_adapted.size());
    result.append(text.substr(0, at)).append(new_adapted).append(text.substr(at + old_adapted.size()));
    return result;
}

UndoRecord::~UndoRecord() {
    if (before)
        core::wipe(*before);
}

namespace {

// Reads the file below `parent`, replaces the fragment, runs `check` on the new text and
// writes it over the version `expected`.
Result<EditResult> replace_on_disk(const ParentDir& parent, std::string_view path, std::string_view expected,
                                   std::string_view old_fragment, std::string_view new_fragment,
                                   Result<void> (*check)(std::string_view text)) {
    auto current = read_text_file(parent.dir, parent.name);
    if (!current)
        return std::unexpected(current.error());
    Wiper wipe_read{&current->text};
    auto edited = compute_replacement(*current, expected, old_fragment, new_fragment);
    if (!edited)
        return std::unexpected(edited.error());
    Wiper wipe_edited{&*edited};
    if (auto ok = check(*edited); !ok)
        return std::unexpected(ok.error());
    auto hash = replace_file_if_unchanged(parent.dir, parent.name, expected, *edited);
    if (!hash)
        return std::unexpected(hash.error());
    UndoRecord record{std::string(path), *hash, std::move(current->text)};
    return EditResult{std::move(*hash), std::move(record)};
}

Result<void> secret_check(std::string_view text) { return guard::find_secret(text); }

}  // namespace

Result<EditResult> replace_in_file(const ProjectRoot& project, std::string_view path, std::string_view expected,
                                   std::string_view old_fragment, std::string_view new_fragment) {
    if (old_fragment.empty() || old_fragment.size() > kMaxFileBytes || new_fragment.size() > kMaxFileBytes)
        return fail(std::string(kBadFragmentSize));
    auto parent = open_parent_dir(project, path);
    if (!parent)
        return std::unexpected(parent.error());
    // The size limit here is write_file_atomic's, with the command line's sentence.
    return replace_on_disk(*parent, path, expected, old_fragment, new_fragment, secret_check);
}

Result<EditResult> stage_replace(const ProjectRoot& project, std::string_view path, std::string_view expected,
                                 std::string_view old_fragment, std::string_view new_fragment) {
    auto parent = open_parent_dir(project, path);
    if (!parent)
        return std::unexpected(parent.error());
    if (!project.drafts)
        return replace_on_disk(*parent, path, expected, old_fragment, new_fragment, check_edit_size);

    EditResult result;
    auto staged = project.drafts->stage(path, [&](const std::string* draft) -> Result<StagedText> {
        std::optional<FileText> original;
        FileText current;
        if (draft != nullptr) {
            current = FileText{platform::sha256_hex(*draft), *draft};
        } else {
            auto read = read_text_file(parent->dir, parent->name);
            if (!read)
                return std::unexpected(read.error());
            current = *read;
            original = std::move(*read);
        }
        Wiper wipe_current{&current.text};
        auto edited = compute_replacement(current, expected, old_fragment, new_fragment);
        if (edited)
            if (auto ok = check_edit_size(*edited); !ok) {
                core::wipe(*edited);
                edited = std::unexpected(std::move(ok.error()));
            }
        if (!edited) {
            if (original)
                core::wipe(original->text);
            return std::unexpected(edited.error());
        }
        std::string hash = platform::sha256_hex(*edited);
        result = EditResult{hash, UndoRecord{std::string(path), hash, std::move(current.text)}};
        return StagedText{std::move(original), std::move(*edited)};
    });
    if (!staged)
        return std::unexpected(staged.error());
    return result;
}

}  // namespace orvane::workspace
