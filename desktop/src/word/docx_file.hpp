// Word documents in and out: the text of a chosen .docx file, and a text saved as a new
// .docx file that never replaces an existing one. The jobs run on a blocking-pool thread:
// they show the native dialog and wait for the user.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/host/dialogs.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::word {

inline constexpr std::uint64_t kMaxWordFile = 12'582'912;  // 12 MiB
inline constexpr std::uint64_t kMaxMainPart = 2'097'152;   // 2 MiB, declared and read

struct WordDocument {
    std::string name;  // the file's name, U+FFFD where it is not UTF-8
    std::string text;
};

constexpr auto json_shape(core::json::Of<WordDocument>) {
    using core::json::field;
    return core::json::record<WordDocument>("struct WordDocument", field("name", &WordDocument::name),
                                            field("text", &WordDocument::text));
}

// Adds the "Документ Word" filter. GTK matches patterns case-sensitively, so the pattern
// spells every case of "docx" and "A.DOCX" is listed too.
void docx_file_filter(host::FileDialogRequest& request);

// The path's last component as UTF-8, when it names a .docx file (any letter case).
Result<std::string> check_docx_name(const std::filesystem::path& path);

// The failure of the final move: the existing-file sentence, or the system's text after
// "Не удалось сохранить документ: ".
std::string file_exists_message(const Error& error);

// The text of the .docx file at `path` (checks of the name, the file, the archive, the main
// part and its text, in that order).
Result<WordDocument> read_word_document(const std::filesystem::path& path);

// The main part of a .docx archive held in memory, with the checks and texts of a file's
// from the file's size on: at most 12 MiB, a zip archive, its "word/document.xml" entry of
// at most 2 MiB.
Result<std::string> read_main_part(std::string_view archive);

// Writes `text` as a new .docx file at `path` through a temporary file in the same folder;
// answers the file's name. An existing file keeps its place and its bytes.
Result<std::string> save_word_document(const std::filesystem::path& path, std::string_view text);

// The dialog, then the file. None: the user cancelled.
Result<std::optional<WordDocument>> open_word_job(host::Dialogs& dialogs);
Result<std::optional<std::string>> save_word_job(host::Dialogs& dialogs, std::string_view text);

}  // namespace orvane::desktop::word
