#include "desktop/src/word/docx_file.hpp"

#include "desktop/testing/fakes.hpp"
#include "desktop/src/word/docx_package.hpp"
#include "desktop/src/word/docx_text.hpp"
#include "platform/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <zip.h>

namespace orvane::desktop::word {
namespace {

namespace fs = std::filesystem;

const std::string kMain = "word/document.xml";

std::string document_of(std::string_view text) {
    return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
           "<w:t>" +
           std::string(text) + "</w:t></w:r></w:p></w:body></w:document>";
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Entry {
    std::string name;
    std::string bytes;
    bool stored = false;
    bool encrypted = false;
};

// A zip archive written by libzip, for fixtures.
void make_zip(const fs::path& path, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const auto& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0);
        zip_set_file_compression(archive, zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        if (entry.encrypted) {
            ASSERT_EQ(zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secret"), 0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// The offset of the main part's central directory record.
std::size_t central_record(const std::string& zip) {
    auto at = zip.find("PK\x01\x02");
    while (at != std::string::npos && zip.compare(at + 46, kMain.size(), kMain) != 0)
        at = zip.find("PK\x01\x02", at + 4);
    return at;
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

class WordFiles : public testing::Test {
protected:
    test::TempFolder folder_{"orvane-word-"};
    fs::path docx(std::string_view name, std::string_view text) {
        fs::path path = folder_ / name;
        make_zip(path, {{kMain, document_of(text)}});
        return path;
    }
    static std::string error_of(const fs::path& path) {
        auto read = read_word_document(path);
        return read ? "no error: " + read->text : read.error().text;
    }
};

TEST(CheckDocxName, TakesDocxInAnyCase) {
    const std::pair<const char*, const char*> accepted[] = {
        {"/a/Отчёт.docx", "Отчёт.docx"},
        {"/a/A.DOCX", "A.DOCX"},
        {"/a/b.DocX", "b.DocX"},
        {"x.y.docx", "x.y.docx"},
        {"/a/bad\xFFname.docx", "bad\xEF\xBF\xBDname.docx"},
    };
    for (auto [path, name] : accepted)
        EXPECT_EQ(check_docx_name(path).value_or("refused"), name) << path;
    for (const char* path : {"/a/.docx", "/a/b.docm", "/a/b.docx.tmp", "/a/docx", "/a/", "..", "/a/b.docxx", ""})
        EXPECT_EQ(check_docx_name(path).error().text, "Выберите файл с расширением .docx") << path;
}

TEST_F(WordFiles, ReadsTheMainPartOfARealPackage) {
    auto path = docx("Письмо.docx", "привет");
    auto read = read_word_document(path);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->name, "Письмо.docx");
    EXPECT_EQ(read->text, "привет");
    EXPECT_EQ(core::json::compact(*read), R"({"name":"Письмо.docx","text":"привет"})");
}

TEST_F(WordFiles, RefusesWhatIsNotARegularFileOfAtMost12MiB) {
    const std::string refused = "Откройте файл Word размером до 12 МиБ";
    auto target = docx("target.docx", "x");
    fs::create_symlink(target, folder_ / "link.docx");
    ASSERT_EQ(::mkfifo((folder_ / "pipe.docx").c_str(), 0600), 0);  // opening it must not block
    fs::create_directory(folder_ / "folder.docx");
    for (const char* name : {"link.docx", "pipe.docx", "folder.docx"})
        EXPECT_EQ(error_of(folder_ / name), refused) << name;
    EXPECT_EQ(error_of(folder_ / "missing.docx"), "No such file or directory (os error 2)");

    // A stored filler entry brings the file to exactly 12 MiB, then to one byte more.
    auto sized = [&](std::uint64_t size) {
        fs::path path = folder_ / "sized.docx";
        std::vector<Entry> entries{{kMain, document_of("большой")}, {"filler.bin", std::string(1024, 'f'), true}};
        make_zip(path, entries);
        entries[1].bytes.resize(1024 + size - fs::file_size(path), 'f');
        make_zip(path, entries);
        EXPECT_EQ(fs::file_size(path), size);
        return path;
    };
    EXPECT_EQ(read_word_document(sized(kMaxWordFile)).value().text, "большой");
    EXPECT_EQ(error_of(sized(kMaxWordFile + 1)), refused);
}

TEST_F(WordFiles, RefusesArchivesWithoutAReadableMainPart) {
    write_bytes(folder_ / "text.docx", "just text, not a zip");
    make_zip(folder_ / "none.docx", {{"word/other.xml", document_of("x")}});
    make_zip(folder_ / "case.docx", {{"Word/Document.xml", document_of("x")}});
    make_zip(folder_ / "locked.docx", {{kMain, document_of("x"), false, true}});
    EXPECT_EQ(error_of(folder_ / "text.docx"), "Файл не удалось открыть как документ Word");
    for (const char* name : {"none.docx", "case.docx", "locked.docx"})
        EXPECT_EQ(error_of(folder_ / name), "В файле отсутствует основной текст Word") << name;
}

TEST_F(WordFiles, LimitsTheMainPartTo2MiBDeclaredAndRead) {
    const std::string too_large = "Основная часть документа превышает 2 МиБ";
    // Exactly 2 MiB: the text and a comment that fills the rest.
    std::string filled = document_of("ровно") + "<!--";
    filled += std::string(kMaxMainPart - filled.size() - 3, 'c') + "-->";
    ASSERT_EQ(filled.size(), kMaxMainPart);
    make_zip(folder_ / "exact.docx", {{kMain, filled}});
    EXPECT_EQ(read_word_document(folder_ / "exact.docx").value().text, "ровно");

    make_zip(folder_ / "over.docx", {{kMain, filled + " "}});
    EXPECT_EQ(error_of(folder_ / "over.docx"), too_large);

    // A header that claims 1 KiB for 2 MiB + 1 bytes: the read stops at the limit.
    std::string zip = read_bytes(folder_ / "over.docx");
    auto record = central_record(zip);
    ASSERT_NE(record, std::string::npos);
    std::uint32_t local =
        std::uint32_t(std::uint8_t(zip[record + 42])) | std::uint32_t(std::uint8_t(zip[record + 43])) << 8 |
        std::uint32_t(std::uint8_t(zip[record + 44])) << 16 | std::uint32_t(std::uint8_t(zip[record + 45])) << 24;
    put_u32(zip, record + 24, 1024);
    put_u32(zip, local + 22, 1024);
    write_bytes(folder_ / "understated.docx", zip);
    EXPECT_EQ(error_of(folder_ / "understated.docx"), too_large);
}

TEST_F(WordFiles, PassesTheZipReadersTextForDamagedData) {
    std::string text(4000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + (i * 7919) % 26);
    make_zip(folder_ / "good.docx", {{kMain, document_of(text)}});
    std::string zip = read_bytes(folder_ / "good.docx");
    std::size_t data = 30 + kMain.size();  // the first local header has no extra field
    ASSERT_EQ(zip.compare(30, kMain.size(), kMain), 0);
    for (std::size_t i = data + 20; i < data + 60; ++i)
        zip[i] = char(~zip[i]);
    write_bytes(folder_ / "damaged.docx", zip);
    auto error = error_of(folder_ / "damaged.docx");
    EXPECT_TRUE(error.starts_with("Zlib error") || error.starts_with("CRC error")) << error;
}

TEST_F(WordFiles, ReadsAnArchiveInMemoryAsItsFile) {
    std::string filled = document_of("ровно") + "<!--";
    filled += std::string(kMaxMainPart - filled.size() - 3, 'c') + "-->";
    write_bytes(folder_ / "empty.docx", "");
    write_bytes(folder_ / "text.docx", "just text, not a zip");
    make_zip(folder_ / "none.docx", {{"word/other.xml", document_of("x")}});
    make_zip(folder_ / "locked.docx", {{kMain, document_of("x"), false, true}});
    make_zip(folder_ / "exact.docx", {{kMain, filled}});
    make_zip(folder_ / "over.docx", {{kMain, filled + " "}});
    docx("plain.docx", "привет");
    for (const char* name :
         {"empty.docx", "text.docx", "none.docx", "locked.docx", "exact.docx", "over.docx", "plain.docx"}) {
        auto from_file = read_word_document(folder_ / name);
        auto part = read_main_part(read_bytes(folder_ / name));
        auto from_memory = part ? extract_docx_text(*part) : std::unexpected(part.error());
        EXPECT_EQ(from_memory ? *from_memory : from_memory.error().text,
                  from_file ? from_file->text : from_file.error().text)
            << name;
    }
    EXPECT_EQ(read_main_part(std::string(kMaxWordFile + 1, 'x')).error().text, "Откройте файл Word размером до 12 МиБ");
}

// How Python's zipfile sees an archive: names, methods, dates, extra fields and contents.
nlohmann::json python_view(const fs::path& path) {
    const char* script = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(json.dumps([{"name": i.filename, "method": i.compress_type, "date": list(i.date_time),
                       "extra": i.extra.hex(), "text": z.read(i).decode("utf-8")} for i in z.infolist()]))
)";
    platform::Command command{.program = "/usr/bin/python3",
                              .args = {"-c", script, path.string()},
                              .env = platform::Environment::inherit(),
                              .timeout = std::chrono::seconds(60)};
    auto ran = platform::run_process(command);
    EXPECT_TRUE(ran && ran->exit.success()) << (ran ? ran->err.bytes : ran.error().text);
    return ran ? nlohmann::json::parse(ran->out.bytes) : nlohmann::json();
}

TEST_F(WordFiles, SavesThreeDeflatedEntriesDatedAtTheZipEpochInLocalTime) {
    test::ScopedEnv zone("TZ", "Asia/Kolkata");
    tzset();
    auto saved = save_word_document(folder_ / "Документ.docx", "a & b\r\n<c>\n");
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(*saved, "Документ.docx");
    auto view = python_view(folder_ / "Документ.docx");
    ASSERT_EQ(view.size(), 3u);
    const char* names[] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml"};
    const std::size_t sizes[] = {377, 300, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view[i]["name"], names[i]);
        EXPECT_EQ(view[i]["method"], 8);
        EXPECT_EQ(view[i]["date"], nlohmann::json::parse("[1980,1,1,0,0,0]")) << names[i];
        EXPECT_EQ(view[i]["extra"], "");
        if (sizes[i]) {
            EXPECT_EQ(view[i]["text"].get<std::string>().size(), sizes[i]);
        }
    }
    EXPECT_EQ(view[2]["text"], document_xml("a & b\r\n<c>\n"));
    EXPECT_EQ(view[1]["text"].get<std::string>().substr(56, 28), "<Relationships xmlns=\"http:/");
    tzset();
}

TEST(DocumentXml, OneParagraphPerLineEscaped) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    const std::string tail =
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>\n<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
        "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/>\n</w:sectPr></w:body></w:document>";
    auto p = [](std::string_view line) {
        return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(line) + "</w:t></w:r></w:p>";
    };
    const std::pair<const char*, std::string> rows[] = {
        {"one\r\ntwo\n", p("one") + p("two") + p("")},
        {"a\rb\r\r\n", p("a&#13;b&#13;") + p("")},
        {"<&>\"'\tx", p("&lt;&amp;&gt;&quot;&apos;\tx")},
        {"\n", p("") + p("")},
    };
    for (const auto& [text, body] : rows)
        EXPECT_EQ(document_xml(text), head + body + tail) << text;
}

TEST_F(WordFiles, SavedTextComesBackAsWritten) {
    const std::pair<std::string, std::string> rows[] = {
        {"строка\r\nвторая\n\n", "строка\nвторая"},
        {"a\rb\tc", "a\rb\tc"},
        {"<tag> & \"quotes\" 'x'", "<tag> & \"quotes\" 'x'"},
        // Two paragraph ends make the text exactly 160 KiB before they go.
        {std::string(kMaxDocumentText - 2, 'z') + "\n", std::string(kMaxDocumentText - 2, 'z')},
    };
    int n = 0;
    for (const auto& [text, back] : rows) {
        fs::path path = folder_ / ("round" + std::to_string(n++) + ".docx");
        ASSERT_TRUE(save_word_document(path, text));
        EXPECT_EQ(read_word_document(path).value().text, back);
    }
}

TEST_F(WordFiles, RefusesBadTextBeforeWritingAnything) {
    const std::pair<std::string, const char*> rows[] = {
        {" \n\t\r\n ", "Введите текст документа"},
        {std::string("a\0b", 3), "Документ содержит недопустимые символы или превышает 160 КиБ"},
        {"a\fb", "Документ содержит недопустимые символы или превышает 160 КиБ"},
        {"a\xEF\xBF\xBF", "Документ содержит недопустимые символы или превышает 160 КиБ"},
        {std::string(kMaxDocumentText + 1, 'z'), "Документ содержит недопустимые символы или превышает 160 КиБ"},
    };
    for (const auto& [text, error] : rows) {
        EXPECT_EQ(save_word_document(folder_ / "bad.docx", text).error().text, error);
        EXPECT_TRUE(fs::is_empty(folder_.path()));
    }
    EXPECT_EQ(save_word_document("bad.docx", "text").error().text, "Выберите папку для сохранения");
    EXPECT_EQ(save_word_document(folder_ / "bad.txt", "text").error().text, "Выберите файл с расширением .docx");
}

TEST_F(WordFiles, NeverReplacesAnExistingFile) {
    write_bytes(folder_ / "taken.docx", "mine");
    fs::create_directory(folder_ / "dir.docx");
    for (const char* name : {"taken.docx", "dir.docx"})
        EXPECT_EQ(save_word_document(folder_ / name, "text").error().text, "Файл уже существует. Выберите другое имя");
    EXPECT_EQ(read_bytes(folder_ / "taken.docx"), "mine");
    std::size_t entries = std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator());
    EXPECT_EQ(entries, 2u);  // no temporary file left
    EXPECT_EQ(file_exists_message(Error{"Permission denied (os error 13)", 13}),
              "Не удалось сохранить документ: Permission denied (os error 13)");
}

TEST_F(WordFiles, JobsShowTheDialogFirst) {
    host::fake::FakeDialogs dialogs;
    dialogs.answer_paths(
        {std::nullopt, folder_ / "new.docx", std::nullopt, folder_ / "empty.docx", folder_ / "new.docx"});
    EXPECT_EQ(save_word_job(dialogs, "текст").value(), std::nullopt);
    EXPECT_EQ(save_word_job(dialogs, "текст").value(), "new.docx");
    EXPECT_EQ(open_word_job(dialogs).value(), std::nullopt);
    EXPECT_EQ(save_word_job(dialogs, "  ").error().text, "Введите текст документа");
    auto opened = open_word_job(dialogs);
    ASSERT_TRUE(opened && *opened);
    EXPECT_EQ((*opened)->text, "текст");

    auto saves = dialogs.save_requests();
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_EQ(saves[0].title, "Сохранить новый документ Word");
    EXPECT_EQ(saves[0].proposed_name, "Документ.docx");
    auto opens = dialogs.open_requests();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].title, "Открыть документ Word");
    EXPECT_EQ(opens[0].proposed_name, "");
    ASSERT_EQ(opens[0].filters.size(), 1u);
    EXPECT_EQ(opens[0].filters[0].name, "Документ Word");
    EXPECT_EQ(opens[0].filters[0].patterns, std::vector<std::string>{"*.[dD][oO][cC][xX]"});
}

// A chosen path is taken as it is, never against the program's own working folder, and never
// cut short at a zero byte.
TEST_F(WordFiles, PathsNotAbsoluteOrHoldingAZeroByteAreRefused) {
    docx("here.docx", "здесь");
    fs::create_directory(folder_ / "sub");
    const fs::path before = fs::current_path();
    fs::current_path(folder_.path());
    const std::string invalid = "Invalid argument (os error 22)";
    auto save = [](const std::string& path) {
        auto saved = save_word_document(path, "текст");
        return saved ? "saved " + *saved : saved.error().text;
    };
    EXPECT_EQ(error_of("here.docx"), invalid);
    EXPECT_EQ(error_of("./here.docx"), invalid);
    EXPECT_EQ(save("sub/new.docx"), invalid);
    EXPECT_EQ(save("./sub/other.docx"), invalid);
    fs::current_path(before);
    EXPECT_EQ(error_of((folder_ / "here.docx").string() + std::string(1, '\0') + "/x.docx"), invalid);
    EXPECT_EQ(save((folder_ / "sub").string() + std::string(1, '\0') + "/new.docx"), invalid);
    EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
}

// A dialog service that drops every file dialog unanswered, as a window going away does.
class VanishingDialogs : public host::fake::FakeDialogs {
public:
    void open_file(host::FileDialogRequest, PathAnswer) override {}
    void save_file(host::FileDialogRequest, PathAnswer) override {}
};

TEST_F(WordFiles, ADialogGoneWithoutAnAnswerIsAnUnfinishedOperation) {
    VanishingDialogs dialogs;
    EXPECT_EQ(open_word_job(dialogs).error().text, "Операция не завершилась");
    EXPECT_EQ(save_word_job(dialogs, "текст").error().text, "Операция не завершилась");
    EXPECT_TRUE(fs::is_empty(folder_.path()));
}

}  // namespace
}  // namespace orvane::desktop::word
