// libzip notes: the archive is built on a growing buffer source kept past zip_close, then
// read back; zip_close on a file would write its own temporary file and rename it over the
// target, which must never replace anything here. Entry times are given as local time
// because libzip converts them with localtime() into the DOS date and time fields: the UTC
// value 315532800 turns into 05:30 under Asia/Kolkata. No extra fields are written.
#include "desktop/src/word/docx_package.hpp"

#include "core/utf8.hpp"
#include "desktop/src/word/docx_text.hpp"

#include <array>
#include <ctime>
#include <memory>
#include <zip.h>

namespace orvane::desktop::word {
namespace {

// One message for three refusals in check_document_text: malformed UTF-8, a character XML does not
// allow, and a text over kMaxDocumentText bytes.
constexpr std::string_view kInvalidText = "Документ содержит недопустимые символы или превышает 160 КиБ";
constexpr std::string_view kEmptyText = "Введите текст документа";

// A macro, since only adjacent string literals can be joined into the constants below.
#define ORVANE_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"

constexpr std::string_view kContentTypes = ORVANE_XML_DECLARATION
    "\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
    "</Types>";

constexpr std::string_view kRelationships = ORVANE_XML_DECLARATION
    "\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>\n"
    "</Relationships>";

constexpr std::string_view kDocumentHead = ORVANE_XML_DECLARATION
    "\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";

// Without xml:space="preserve" a reader may drop the spaces at the start and end of a line.
constexpr std::string_view kParagraphStart = "<w:p><w:r><w:t xml:space=\"preserve\">";
constexpr std::string_view kParagraphEnd = "</w:t></w:r></w:p>";

// Sizes are in twentieths of a point, so 1440 is a margin of one inch.
constexpr std::string_view kDocumentTail =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>\n"
    "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" "
    "w:footer=\"720\" w:gutter=\"0\"/>\n"
    "</w:sectPr></w:body></w:document>";

#undef ORVANE_XML_DECLARATION

// These sizes pin the fixed markup byte for byte: an edit that changes a length stops the build
// until its number is changed too.
static_assert(kContentTypes.size() == 377 && kRelationships.size() == 300);
static_assert(kDocumentHead.size() == 147 && kDocumentTail.size() == 189);
static_assert(kParagraphStart.size() == 36 && kParagraphEnd.size() == 18);

// Refuses the control characters other than tab, LF and CR, the surrogates, U+FFFE and U+FFFF; a
// vertical tab (0xB), for one, is out.
bool allowed_in_xml(char32_t c) noexcept {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           c >= 0x10000;
}

// Going byte by byte is enough for UTF-8: the bytes of a longer sequence are all 0x80 or above and
// match none of these cases.
void append_escaped(std::string& out, std::string_view line) {
    for (char c : line) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // An XML parser turns a bare CR into LF; written as a reference, it survives reading.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

// Frees an archive on the paths that leave before a successful zip_close, dropping its pending
// changes.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

std::unexpected<Error> zip_failure(zip_error_t* error) { return fail(zip_error_strerror(error)); }

// 1980-01-01 00:00:00 on the local clock, the earliest time a zip entry can hold.
std::time_t zip_epoch() {
    // tm_year counts from 1900 and tm_mday from 1; a day left at zero would mean 31 December 1979.
    std::tm start{};
    start.tm_year = 80;
    start.tm_mday = 1;
    // Lets mktime find out whether summer time held on that date; a fixed guess could move the
    // result by an hour.
    start.tm_isdst = -1;
    return std::mktime(&start);
}

// The bytes are not copied: libzip reads them at zip_close, so they must live until then.
Result<void> add_entry(zip_t* archive, const char* name, std::string_view bytes, std::time_t when) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source)
        return zip_failure(zip_get_error(archive));
    // On success the archive owns the source; on failure it is still ours, which is why only that
    // branch frees it.
    const zip_int64_t index = zip_file_add(archive, name, source, 0);
    if (index < 0) {
        zip_source_free(source);
        return zip_failure(zip_get_error(archive));
    }
    const auto entry = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, 6) != 0 ||
        zip_file_set_mtime(archive, entry, when, 0) != 0)
        return zip_failure(zip_get_error(archive));
    return {};
}

// Meant for after zip_close, when the source holds the finished archive. A single read has to fill
// the whole string; a shorter one counts as a failure.
Result<std::string> read_source(zip_source_t* source) {
    zip_stat_t stat;
    if (zip_source_open(source) != 0)
        return zip_failure(zip_source_error(source));
    std::string bytes;
    if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        bytes.resize(stat.size);
    zip_int64_t got = zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    if (got < 0 || static_cast<zip_uint64_t>(got) != bytes.size())
        return zip_failure(zip_source_error(source));
    return bytes;
}

}  // namespace

// The order of the tests picks the message: 200,000 spaces are over the limit but get kEmptyText.
Result<void> check_document_text(std::string_view text) {
    if (core::trim_white_space(text).empty())
        return fail(std::string(kEmptyText));
    // Counts bytes, not characters: exactly 163,840 bytes still pass.
    if (text.size() > kMaxDocumentText)
        return fail(std::string(kInvalidText));
    for (std::size_t pos = 0; pos < text.size();) {
        auto step = core::decode_utf8(text, pos);
        if (!step.code_point || !allowed_in_xml(*step.code_point))
            return fail(std::string(kInvalidText));
        // Moves by whole sequences, so the next decode starts on a character's first byte: two
        // bytes on after "Я".
        pos += step.length;
    }
    return {};
}

// "a\r\n\nb" gives three paragraphs, "a", an empty one and "b"; an empty text gives one empty
// paragraph.
std::string document_xml(std::string_view text) {
    std::string out;
    // Only an estimate: each line adds 54 bytes of markup and a quote grows to six, so the string
    // may still have to grow.
    out.reserve(kDocumentHead.size() + kDocumentTail.size() + text.size() * 2);
    out += kDocumentHead;
    while (true) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        out += kParagraphStart;
        append_escaped(out, line);
        out += kParagraphEnd;
        // Tested after the paragraph is written, so the last line is kept even without an LF.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    out += kDocumentTail;
    return out;
}

// Takes the text as already accepted by check_document_text, which it does not call.
Result<std::string> build_docx_package(std::string_view text) {
    // Held here until the function returns because the archive's third entry points into it.
    const std::string document = document_xml(text);
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        // The message is taken before zip_error_fini, which frees the text the error holds.
        auto failure = zip_failure(&error);
        zip_error_fini(&error);
        return failure;
    }
    // Declared after the buffer so that it is destroyed first. If opening fails, the source stays
    // ours and SourceFree releases it.
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        auto failure = zip_failure(&error);
        zip_error_fini(&error);
        return failure;
    }
    zip_source_keep(buffer.get());  // the archive's close would free it otherwise
    const std::time_t when = zip_epoch();
    const std::array<std::pair<const char*, std::string_view>, 3> entries{{
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kRelationships},
        {"word/document.xml", document},
    }};
    for (const auto& [name, bytes] : entries)
        if (auto added = add_entry(archive.get(), name, bytes, when); !added)
            return std::unexpected(added.error());
    // The entries are compressed and written here. A failed close leaves the archive allocated,
    // and ZipDiscard then frees it.
    if (zip_close(archive.get()) != 0)
        return zip_failure(zip_get_error(archive.get()));
    archive.release();  // closed: nothing left to discard
    return read_source(buffer.get());
}

}  // namespace orvane::desktop::word
