// The Word rows through the dispatcher: a text saved and opened again as the page sees the
// answers, cancelled dialogs as null, and the text argument read before any dialog.
#include "desktop/src/word/word_commands.hpp"

#include "desktop/testing/context_fixture.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::word {
namespace {

using host::Json;

class WordCommands : public testing::Test {
protected:
    std::string call(std::string name, Json args = Json::object()) {
        auto reply = fixture_.invoke(word_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }

    commands::fake::ContextFixture fixture_;
    test::TempFolder folder_{"orvane-word-commands-"};
};

TEST_F(WordCommands, ASavedTextOpensAgainWithItsName) {
    const auto path = folder_ / "Отчёт.DOCX";
    fixture_.dialogs.answer_paths({std::nullopt, path, std::nullopt, path});
    EXPECT_EQ(call("save_word", {{"text", "Первая \"строка\"\r\nвторая\n"}}), "null");
    EXPECT_EQ(call("save_word", {{"text", "Первая \"строка\"\r\nвторая\n"}}), R"("Отчёт.DOCX")");
    EXPECT_EQ(call("open_word"), "null");
    EXPECT_EQ(call("open_word"), R"({"name":"Отчёт.DOCX","text":"Первая \"строка\"\nвторая"})");
    EXPECT_EQ(fixture_.dialogs.save_requests().size(), 2u);
    EXPECT_EQ(fixture_.dialogs.open_requests().size(), 2u);
}

TEST_F(WordCommands, TheTextArgumentIsRequiredBeforeTheDialog) {
    EXPECT_EQ(call("save_word"), "error: command save_word missing required key text");
    EXPECT_EQ(call("save_word", {{"text", nullptr}}),
              "error: command save_word invalid type for key text: invalid type: null, expected a string");
    EXPECT_TRUE(fixture_.dialogs.save_requests().empty());
}

}  // namespace
}  // namespace orvane::desktop::word
