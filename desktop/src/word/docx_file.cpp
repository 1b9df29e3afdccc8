// libzip notes: zip_fdopen duplicates the descriptor and closes the original only when it
// succeeds, so ours is released just then. Reading an entry to its end checks its CRC; an
// entry that yields more than its header declared is cut by our own read limit.
#include "desktop/src/word/docx_file.hpp"

#include "core/utf8.hpp"
#include "desktop/src/word/docx_package.hpp"
#include "desktop/src/word/docx_text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/beneath.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <zip.h>

namespace orvane::desktop::word {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotDocx = "Выберите файл с расширением .docx";
constexpr std::string_view kNotRegular = "Откройте файл Word размером до 12 МиБ";
constexpr std::string_view kNotZip = "Файл не удалось открыть как документ Word";
constexpr std::string_view kNoMainPart = "В файле отсутствует основной текст Word";
constexpr std::string_view kMainPartTooLarge = "Основная часть документа превышает 2 МиБ";
constexpr std::string_view kNoFolder = "Выберите папку для сохранения";
constexpr std::string_view kFileExists = "Файл уже существует. Выберите другое имя";
constexpr std::string_view kMainPartName = "word/document.xml";

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool is_docx_extension(std::string_view extension) {
    constexpr std::string_view docx = "docx";
    if (extension.size() != docx.size())
        return false;
    for (std::size_t i = 0; i < docx.size(); ++i) {
        char c = extension[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != docx[i])
            return false;
    }
    return true;
}

Result<platform::UniqueFd> open_regular_file(const fs::path& path) {
    auto file = platform::OpenFile::open(path.string(), platform::Follow::no);  // absolute only
    if (!file) {
        if (file.error().os_code == ELOOP)
            return fail(std::string(kNotRegular));  // a link at the name
        return std::unexpected(file.error());
    }
    auto info = file->info();
    if (!info)
        return std::unexpected(info.error());
    if (info->kind != platform::EntryKind::file || info->size > kMaxWordFile)
        return fail(std::string(kNotRegular));
    return std::move(*file).into_fd();
}

// Grows with what is read rather than taking the whole limit up front: under
// AddressSanitizer, zero-filling 2 MiB was 44% of the time of reading a 600-byte document.
Result<std::string> read_entry(zip_file_t* entry) {
    std::string bytes;
    char chunk[16384];
    while (bytes.size() <= kMaxMainPart) {
        const std::size_t want = std::min<std::size_t>(sizeof chunk, kMaxMainPart + 1 - bytes.size());
        zip_int64_t got = zip_fread(entry, chunk, want);
        if (got < 0)
            return fail(zip_file_strerror(entry));
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (bytes.size() > kMaxMainPart)
        return fail(std::string(kMainPartTooLarge));
    return bytes;
}

// The main part's bytes: the archive's directory, the entry named exactly
// "word/document.xml", its declared size, then at most one byte more than the limit.
Result<std::string> main_part_of(zip_t* archive) {
    const zip_int64_t index = zip_name_locate(archive, kMainPartName.data(), ZIP_FL_ENC_RAW);
    if (index < 0)
        return fail(std::string(kNoMainPart));
    zip_stat_t stat;
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0)
        return fail(std::string(kNoMainPart));
    std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, zip_uint64_t(index), 0));
    if (!entry)
        return fail(std::string(kNoMainPart));
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxMainPart)
        return fail(std::string(kMainPartTooLarge));
    return read_entry(entry.get());
}

Result<std::string> read_main_part(platform::UniqueFd fd) {
    int code = 0;
    std::unique_ptr<zip_t, ZipClose> archive(zip_fdopen(fd.get(), ZIP_RDONLY, &code));
    if (!archive)
        return fail(std::string(kNotZip));
    (void)fd.release();  // the archive closed it
    return main_part_of(archive.get());
}

}  // namespace

Result<std::string> read_main_part(std::string_view archive) {
    if (archive.size() > kMaxWordFile)
        return fail(std::string(kNotRegular));
    // libzip opens an empty buffer as an empty archive but an empty file as none at all.
    if (archive.empty())
        return fail(std::string(kNotZip));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!opened) {
        zip_source_free(source);  // the archive owns the source only once it is open
        return fail(std::string(kNotZip));
    }
    std::unique_ptr<zip_t, ZipClose> held(opened);
    return main_part_of(held.get());
}

void docx_file_filter(host::FileDialogRequest& request) {
    request.filters.push_back({"Документ Word", {"*.[dD][oO][cC][xX]"}});
}

Result<std::string> check_docx_name(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (name.empty() || name == ".." || dot == std::string::npos || dot == 0 ||
        !is_docx_extension(std::string_view(name).substr(dot + 1)))
        return fail(std::string(kNotDocx));
    return core::utf8_lossy(name);
}

std::string file_exists_message(const Error& error) {
    if (error.os_code == EEXIST)
        return std::string(kFileExists);
    return "Не удалось сохранить документ: " + error.text;
}

Result<WordDocument> read_word_document(const fs::path& path) {
    auto name = check_docx_name(path);
    if (!name)
        return std::unexpected(name.error());
    auto fd = open_regular_file(path);
    if (!fd)
        return std::unexpected(fd.error());
    auto part = read_main_part(std::move(*fd));
    if (!part)
        return std::unexpected(part.error());
    auto text = extract_docx_text(*part);
    if (!text)
        return std::unexpected(text.error());
    return WordDocument{std::move(*name), std::move(*text)};
}

Result<std::string> save_word_document(const fs::path& path, std::string_view text) {
    auto name = check_docx_name(path);
    if (!name)
        return std::unexpected(name.error());
    if (auto checked = check_document_text(text); !checked)
        return std::unexpected(checked.error());
    if (!path.has_parent_path())
        return fail(std::string(kNoFolder));
    // Never a folder relative to the program's own, nor a path the system would cut short.
    if (auto usable = platform::check_absolute_path(path.native()); !usable)
        return std::unexpected(usable.error());
    auto folder = platform::open_directory(path.parent_path());
    if (!folder)
        return std::unexpected(folder.error());
    using fs::perms;
    auto file = platform::PendingFile::create(
        folder->get(), perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    if (!file)
        return std::unexpected(file.error());
    auto package = build_docx_package(text);
    if (!package)
        return std::unexpected(package.error());
    if (auto written = file->write(*package); !written)
        return std::unexpected(written.error());
    if (auto flushed = file->flush(); !flushed)
        return std::unexpected(flushed.error());
    if (auto moved = file->rename_new(path.filename().string()); !moved)
        return fail(file_exists_message(moved.error()));
    return std::move(*name);
}

Result<std::optional<WordDocument>> open_word_job(host::Dialogs& dialogs) {
    host::FileDialogRequest request{.title = "Открыть документ Word"};
    docx_file_filter(request);
    auto chosen = host::wait_open_file(dialogs, std::move(request));
    if (!chosen)
        return std::unexpected(chosen.error());
    if (!*chosen)
        return std::nullopt;
    auto document = read_word_document(**chosen);
    if (!document)
        return std::unexpected(document.error());
    return std::move(*document);
}

Result<std::optional<std::string>> save_word_job(host::Dialogs& dialogs, std::string_view text) {
    host::FileDialogRequest request{.title = "Сохранить новый документ Word", .proposed_name = "Документ.docx"};
    docx_file_filter(request);
    auto chosen = host::wait_save_file(dialogs, std::move(request));
    if (!chosen)
        return std::unexpected(chosen.error());
    if (!*chosen)
        return std::nullopt;
    auto name = save_word_document(**chosen, text);
    if (!name)
        return std::unexpected(name.error());
    return std::move(*name);
}

}  // namespace orvane::desktop::word
