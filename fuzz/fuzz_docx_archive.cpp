// links: orvane_docx orvane_platform orvane_core
// sources: desktop/src/word/docx_file.cpp desktop/host/dialogs.cpp desktop/host/settings_pages.cpp
// A chosen .docx file is a zip archive from anywhere. The container reader takes any bytes
// without a crash or a read past its limits; a main part it answers is at most 2 MiB; and
// the archive read from memory answers exactly what the same bytes answer read as a file:
// the same refusal, or the same document text.
#include "desktop/src/word/docx_file.hpp"
#include "desktop/src/word/docx_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orvane::desktop::word;

namespace {

fs::path folder;

void remove_folder() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "orvane-fuzz-docx-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    folder = pattern;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view archive(reinterpret_cast<const char*>(data), size);
    auto part = read_main_part(archive);
    if (part && part->size() > kMaxMainPart)
        std::abort();

    const fs::path file = folder / "input.docx";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(archive.data(), std::streamsize(archive.size()));
    auto document = read_word_document(file);
    if (!part) {
        if (document || document.error().text != part.error().text)
            std::abort();
        return 0;
    }
    auto text = extract_docx_text(*part);
    if (text.has_value() != document.has_value())
        std::abort();
    if (text ? *text != document->text : text.error().text != document.error().text)
        std::abort();
    return 0;
}
