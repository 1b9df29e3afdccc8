#include "page_dialogs.hpp"
#include <gtest/gtest.h>

using namespace orvane::desktop::host;

TEST(PageDialogs, TheBridgeSendsThemAsTheirOwnKind) {
    auto save = parse_page_message(
        R"({"token":"t","kind":"dialog","mode":"save","options":{"title":"Сохранить","defaultPath":"v.exe"}})", "t");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->kind, PageMessage::Kind::dialog);
    EXPECT_EQ(save->name, "save");
    auto open = parse_page_message(R"({"token":"t","kind":"dialog","mode":"open"})", "t");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->args, Json::object());
    for (const char* text : {R"({"token":"t","kind":"dialog","mode":"ask"})",
                             R"({"token":"t","kind":"dialog","mode":"open","options":[1]})",
                             R"({"token":"x","kind":"dialog","mode":"open"})"})
        EXPECT_FALSE(parse_page_message(text, "t")) << text;
}

TEST(PageDialogs, ReadTheirOptions) {
    auto folder = page_dialog_request(false, Json::parse(R"({"directory":true,"multiple":false,"title":"Папка"})"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, PageDialog::Kind::open_folder);
    EXPECT_EQ(folder->request.title, "Папка");
    auto file = page_dialog_request(false, Json::object());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, PageDialog::Kind::open_file);
    auto save = page_dialog_request(
        true, Json::parse(R"({"title":"Сохранить обновление Veltra","defaultPath":"/tmp/x/v-1.exe"})"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->kind, PageDialog::Kind::save_file);
    EXPECT_EQ(save->request.proposed_name, "v-1.exe");
    EXPECT_EQ(save->request.title, "Сохранить обновление Veltra");

    const std::pair<bool, const char*> refused[] = {
        {false, R"({"multiple":true})"},
        {false, R"({"directory":"yes"})"},
        {false, R"({"title":5})"},
        {true, R"({"defaultPath":["a"]})"},
    };
    for (auto [save_mode, options] : refused)
        EXPECT_FALSE(page_dialog_request(save_mode, Json::parse(options))) << options;
}

TEST(PageDialogs, AnswerThePathOrNullAndRefuseInvalidUtf8) {
    EXPECT_EQ(page_dialog_reply(std::nullopt), reply_value(nullptr));
    EXPECT_EQ(page_dialog_reply(std::filesystem::path("/home/u/Загрузки/v.exe")),
              reply_value("/home/u/Загрузки/v.exe"));
    EXPECT_EQ(page_dialog_reply(std::filesystem::path("/home/u/\xff\xfe.exe")),
              reply_error("path contains invalid UTF-8 characters"));
}
