// The page's message cards in the real desktop program under Xvfb, with fake dialogs: the
// Word card on files in a temporary folder, the starter card writing a project, the
// performance card on this machine's report.
#include "desktop/testing/page_session.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::xvfb_page;
using host::Json;

namespace {

// A Word package as a word processor writes one: a formatted run split from the plain one,
// a tab element, two paragraphs.
void write_report_docx(const std::filesystem::path& path) {
    // Holds the part names and XML until the function ends. The zip sources below only point into
    // these strings, and libzip reads them when the archive is closed, so this vector must outlive
    // zip_close.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/word/document.xml")"
         R"( ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Target="word/document.xml")"
         R"( Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"/></Relationships>)"},
        {"word/document.xml",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
         R"(<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Отчёт</w:t></w:r><w:r><w:t xml:space="preserve"> за май</w:t></w:r></w:p>)"
         R"(<w:p><w:r><w:t>Итог:</w:t></w:r><w:r><w:tab/><w:t>5 задач</w:t></w:r></w:p>)"
         R"(<w:sectPr/></w:body></w:document>)"},
    };
    int code = 0;
    // ZIP_EXCL makes the open fail when the path already exists, so each call needs a fresh path.
    // On failure the result is null and code holds libzip's error number, printed by the assertion
    // below.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const auto& [name, bytes] : entries)
        ASSERT_GE(zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0), 0);
    // libzip writes the package to disk only here. A failed close leaves the archive handle valid,
    // so its error text can still be read for the message.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// Reads the whole file unconverted, so equality means byte for byte. A file that cannot be opened
// reads as an empty string, not as an error.
std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A document edited in the Word card and saved as a copy (a save over the original is
// refused and leaves it whole), then the two compared side by side.
TEST(PageCards, TheWordCardEditsADocumentIntoACopyAndComparesTheTwo) {
    test::TempFolder folder("orvane-page-word-");
    const auto original = folder / "Отчёт.docx", copy = folder / "Отчёт, июнь.docx";
    // A fatal assertion in the helper returns from the helper alone. This wrapper stops the test
    // as well, before it works on a missing or incomplete document.
    ASSERT_NO_FATAL_FAILURE(write_report_docx(original));
    // Taken before the page touches the file, as the reference for the refused save.
    const std::string original_bytes = bytes_of(original);
    PageSession session;
    // One answer for each dialog, in the order the steps below raise them: open the original, save
    // over it, save to the copy, then open the original and the copy for the comparison. Adding or
    // moving a dialog step means changing this list too.
    session.dialogs().answer_paths({original, original, copy, original, copy});
    session.run([&](PageSession& program) {
        // The fixture's split runs "Отчёт" and " за май" join into one line, the tab element
        // becomes \t and the paragraph boundary becomes \n. The button's caption also gains the
        // file name.
        EXPECT_EQ(program.page(R"js(
            await press("Действия и примеры");
            await press("Редактировать Word");
            await press("Открыть .docx");
            const opened = await wait(() => field("Текст документа")?.value, "the document's text");
            return [opened, byName("button", "Открыть .docx · Отчёт.docx") !== undefined];
        )js"),
                  Json::parse(R"(["Отчёт за май\nИтог:\t5 задач", true])"));

        // Run twice with the same text, so only the path from the dialog differs. The pause after
        // the click matters on the second run: the first run's alert would otherwise match the
        // selector at once and be returned as the new answer.
        const std::string save = R"js(
            await type("Текст документа", "Отчёт за июнь\nИтог:\t7 задач\n");
            (await ready("Сохранить копию .docx")).click();
            await frames();  // the card has cleared its last answer
            return (await wait(() => document.querySelector(".word-card [role=alert], .word-card [role=status]"),
                               "the answer")).textContent;
        )js";
        // This save gets the original's own path. The page must report the refusal, and the bytes
        // on disk must still equal those read before the session.
        EXPECT_EQ(program.page(save), "Файл уже существует. Выберите другое имя");
        EXPECT_EQ(bytes_of(original), original_bytes);
        EXPECT_EQ(program.page(save), "Сохранён файл «Отчёт, июнь.docx»");
        program.screenshot("word-saved");

        // Waiting for the first file's name on its button keeps the two picks in order, so the
        // original lands on side a and the copy on side b. The labelled container can exist before
        // its editor has lines, hence the second wait. The typed text ended in a newline, yet the
        // copy is expected to show just two lines.
        EXPECT_EQ(program.page(R"js(
            await press("Закрыть работу с Word");
            await press("Действия и примеры");
            await press("Сравнить документы Word");
            await press("Выбрать первый документ");
            await wait(() => byName("button", "Выбрать первый документ · Отчёт.docx"), "the first document");
            (await ready("Выбрать второй документ")).click();
            const compared = await wait(() => document.querySelector("[aria-label='Различия в тексте документов']"), "the comparison");
            const lines = (side) => [...compared.querySelectorAll(side + " .cm-line")].map((line) => line.textContent);
            await wait(() => lines(".cm-merge-b").length > 0, "the editor");
            return [[...compared.querySelectorAll(".diff-labels span")].map((label) => label.textContent),
                    lines(".cm-merge-a"), lines(".cm-merge-b")];
        )js"),
                  Json::parse(R"([["Отчёт.docx", "Отчёт, июнь.docx"],
                                ["Отчёт за май", "Итог:\t5 задач"],
                                ["Отчёт за июнь", "Итог:\t7 задач"]])"));
        program.screenshot("word-compared");
        // The refused save counts too, because the dialog had been answered before the write was
        // turned down. The three opens are one for editing and two for comparing.
        EXPECT_EQ(program.dialogs().save_requests().size(), 2u);
        EXPECT_EQ(program.dialogs().open_requests().size(), 3u);
    });
}

// A game from the starter card in an empty folder chosen in the dialog: the files are
// written, the new chat's first message says so and its "Открыть игру" hands the game's page
// to the system. Signed out, no task starts.
TEST(PageCards, TheStarterCardMakesAGameInTheChosenFolderAndOpensIt) {
    test::TempFolder folder("orvane-page-starter-");
    const auto game = folder / "игра";
    // The folder must exist and be empty when the dialog returns it. Its name, "игра", is the
    // project name expected in the chat message.
    std::filesystem::create_directories(game);
    PageSession session;
    session.dialogs().answer_paths({game});
    session.run([&](PageSession& program) {
        // The selected starter's caption is read before the folder is chosen, since the card is
        // gone once the project exists; the final false checks that. The same caption must
        // reappear inside the assistant's message.
        EXPECT_EQ(program.page(R"js(
            await press("Действия и примеры");
            await press("Создать игру");
            const card = await wait(() => document.querySelector("section[aria-label='Новый проект']"), "the card");
            const chosen = card.querySelector("input[name=starter]:checked").closest("label").querySelector("b, strong").textContent;
            (await ready("Выбрать пустую папку")).click();
            const said = await wait(() => [...document.querySelectorAll("article.message.assistant")]
              .find((message) => message.textContent.includes("создан")), "the first message");
            (await ready("Открыть игру")).click();
            return [chosen, said.firstChild.textContent, !!document.querySelector("section[aria-label='Новый проект']")];
        )js"),
                  Json::parse(R"(["Браузер · Canvas",
            "Проект «игра» создан на основе Браузер · Canvas. Откройте index.html в браузере.", false])"));
        // The script returns right after its click without waiting for the host, so the opener is
        // polled first. The equality below then demands exactly one opened path, the game's
        // index.html.
        EXPECT_TRUE(program.driver().until([&] { return !program.opener().opened().empty(); }));
        EXPECT_EQ(program.opener().opened(), std::vector<std::string>{(game / "index.html").string()});
        EXPECT_EQ(program.dialogs().folder_requests().at(0).title, "Выберите пустую папку проекта");
        program.screenshot("starter-created");
    });
    // Looks at the disk itself, as the message and the recorded path alone would not prove that
    // the file was written.
    EXPECT_TRUE(std::filesystem::is_regular_file(game / "index.html"));
}

// "/диагностика" measures this machine through the report helper; a second measurement shows
// the first beside it.
TEST(PageCards, ThePerformanceCardMeasuresThisMachineAndComparesARepeatedMeasurement) {
    PageSession session;
    session.run([&](PageSession& program) {
        // Readings differ between machines and runs, so only the captions are returned. The text
        // "· было " in the first row marks the repeated measurement, which keeps the script from
        // returning while the card still shows a single one.
        const Json terms = program.page(R"js(
            await send("/диагностика");
            const card = await wait(() => document.querySelector("[aria-label='Быстродействие Windows']"), "the card");
            (await ready("Повторить замер")).click();
            await wait(() => card.querySelector("dd")?.parentElement.textContent.includes("· было "), "the compared form");
            await shown("Нагрузка меняется со временем. Сравнивайте замеры при одинаковых запущенных программах.");
            return [...card.querySelectorAll("dt")].map((term) => term.textContent);
        )js");
        // Both checks are fatal because the indexing below needs an array of that length. They
        // leave only this lambda, and the dump shows what the page returned instead.
        ASSERT_TRUE(terms.is_array()) << terms.dump();
        ASSERT_EQ(terms.size(), 4u) << terms.dump();
        EXPECT_EQ(terms[0], "Процессор");
        EXPECT_EQ(terms[1], "Свободная память");
        EXPECT_EQ(terms[2], "Свободное место /");
        program.screenshot("performance-compared");
    });
}

}  // namespace
