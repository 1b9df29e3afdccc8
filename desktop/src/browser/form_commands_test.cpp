// Form listing, filling and the named fill with its confirmation, over the host's fakes.
#include "core/json_writer.hpp"
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/form_fields.hpp"
#include "desktop/src/browser/page_scripts.hpp"
#include "desktop/testing/context_fixture.hpp"

#include <gtest/gtest.h>

namespace orvane::desktop::browser {
namespace {

using commands::fake::ContextFixture;
using host::Json;
using host::ScriptReply;

const std::string kPage = "https://site.test/form?step=2#top";
const std::string kFields = R"([{"index":0,"form":1,"name":"email","label":"E-mail","kind":"email","choices":[]},)"
                            R"({"index":3,"form":1,"name":"first","label":"Имя","kind":"text"},)"
                            R"({"index":7,"form":2,"name":"other","label":"имя ","kind":"text","choices":[]},)"
                            R"({"index":9,"form":2,"name":"agree","label":"Согласен","kind":"checkbox","choices":[]}])";

ScriptReply string_answer(std::string_view text) {
    std::string literal;
    core::json::write_string(literal, text);
    return {ScriptReply::Kind::value, literal};
}

FormField email_field() { return {0, 1, "email", "E-mail", "email", {}}; }

class FormCommands : public ::testing::Test {
protected:
    FormCommands() {
        EXPECT_TRUE(fixture_.windows.open_preview({.label = "web-preview-live", .uri = kPage}));
        fixture_.windows.answer_script(form_list_call(kPage), string_answer(kFields));
    }
    std::string call(std::string name, Json args = Json::object()) {
        auto outcome = fixture_.invoke(browser_commands(), std::move(name), std::move(args));
        auto reply = outcome.reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }
    std::size_t evaluations() const { return fixture_.windows.evaluations().size(); }
    ContextFixture fixture_;
};

TEST_F(FormCommands, ListsWithTheAddressAndRefusesAnythingButAList) {
    EXPECT_EQ(call("browser_forms"),
              R"({"address":"https://site.test/form?step=2#top","fields":[)"
              R"({"index":0,"form":1,"name":"email","label":"E-mail","kind":"email","choices":[]},)"
              R"({"index":3,"form":1,"name":"first","label":"Имя","kind":"text","choices":[]},)"
              R"({"index":7,"form":2,"name":"other","label":"имя ","kind":"text","choices":[]},)"
              R"({"index":9,"form":2,"name":"agree","label":"Согласен","kind":"checkbox","choices":[]}]})");
    for (auto answer : {string_answer("null"), string_answer("[] x"), string_answer(R"([{"index":-1}])"),
                        ScriptReply{ScriptReply::Kind::failed, "TypeError"}}) {
        fixture_.windows.answer_script(form_list_call(kPage), answer);
        EXPECT_EQ(call("browser_forms"), "error: " + std::string(kPageChanged)) << answer.text;
    }
    fixture_.windows.destroy("web-preview-live");
    EXPECT_EQ(call("browser_forms"), "error: Откройте страницу в интерактивном режиме");
}

TEST_F(FormCommands, AFillChecksThePageAndTheValueBeforeTheScriptRuns) {
    fixture_.windows.answer_script(form_fill_call(kPage, email_field(), "a@b.test"), string_answer("true"));
    const Json field = {{"index", 0},        {"form", 1},       {"name", "email"},
                        {"label", "E-mail"}, {"kind", "email"}, {"choices", Json::array()}};
    EXPECT_EQ(call("browser_fill", {{"address", kPage}, {"field", field}, {"value", "a@b.test"}}), "null");
    EXPECT_TRUE(fixture_.windows.window("web-preview-live")->focused);
    const std::size_t before = evaluations();
    struct Case {
        std::string address;
        std::string value;
        std::string answer;
    };
    const Case refused[] = {
        {"https://site.test/form", "x", "error: " + std::string(kPageChanged)},
        {"http://files.orvane.localhost/form", "x", "error: " + std::string(kPageChanged)},
        {"site.test", "x", "error: Укажите полный адрес сайта"},
        {kPage, std::string(2001, 'x'), "error: Проверьте значение и длину поля формы"},
        {kPage, std::string("a\0b", 3), "error: Проверьте значение и длину поля формы"},
        {kPage, "ghp_" + std::string(36, 'A'),
         "error: В тексте обнаружен возможный секрет. Уберите его перед отправкой"},
    };
    for (const auto& [address, value, answer] : refused)
        EXPECT_EQ(call("browser_fill", {{"address", address}, {"field", field}, {"value", value}}), answer) << answer;
    EXPECT_EQ(evaluations(), before);
    Json long_name = field;
    long_name["name"] = std::string(481, 'n');
    EXPECT_EQ(call("browser_fill", {{"address", kPage}, {"field", long_name}, {"value", "v"}}),
              "error: Проверьте значение и длину поля формы");
    long_name["name"] = std::string(480, 'n');
    EXPECT_EQ(call("browser_fill", {{"address", kPage}, {"field", long_name}, {"value", std::string(2000, 'v')}}),
              "error: Поле изменилось или не принимает это значение");
    EXPECT_EQ(evaluations(), before + 1);
}

TEST_F(FormCommands, TheNamedFillAsksFirstAndFillsOnlyAfterOk) {
    const std::string fill = form_fill_call(kPage, email_field(), "me@site.test");
    fixture_.windows.answer_script(fill, string_answer("true"));
    fixture_.dialogs.answer_buttons({0, 1, std::nullopt});
    EXPECT_EQ(call("browser_fill_named", {{"label", " e-MAIL "}, {"value", "me@site.test"}}), "true");
    EXPECT_EQ(call("browser_fill_named", {{"label", "E-mail"}, {"value", "me@site.test"}}), "false");
    EXPECT_EQ(call("browser_fill_named", {{"label", "E-mail"}, {"value", "me@site.test"}}), "false");
    auto asked = fixture_.dialogs.message_requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, "Заполнить поле на сайте");
    EXPECT_EQ(asked[0].text, "Страница: https://site.test/form\nПоле:  e-MAIL \nЗначение: me@site.test");
    EXPECT_TRUE(asked[0].ok_cancel);
    EXPECT_EQ(asked[0].kind, host::MessageKind::info);
    int fills = 0;
    for (const auto& evaluation : fixture_.windows.evaluations())
        fills += evaluation.script == fill;
    EXPECT_EQ(fills, 1);
}

TEST_F(FormCommands, TheNamedFillRefusesBeforeAskingWhatItCannotFill) {
    struct Case {
        std::string label;
        std::string value;
        std::string answer;
    };
    const std::string check = "error: Проверьте название и значение поля";
    const Case cases[] = {
        {"  ", "v", check},
        {"E-mail\n", "v", check},
        {"E\tmail", "v", check},
        {std::string(481, 'x'), "v", check},
        {"E-mail", std::string(2001, 'v'), check},
        {"E-mail", std::string("\0", 1), check},
        {"E-mail", "sk-ant-" + std::string(40, 'a'),
         "error: В тексте обнаружен возможный секрет. Уберите его перед отправкой"},
        {"имя", "v", "error: На странице несколько полей с таким названием"},
        {"Пароль", "v", "error: На странице нет доступного поля с таким названием"},
        {std::string(480, 'x'), std::string(2000, 'v'), "error: На странице нет доступного поля с таким названием"},
    };
    for (const auto& [label, value, answer] : cases)
        EXPECT_EQ(call("browser_fill_named", {{"label", label}, {"value", value}}), answer) << label.substr(0, 10);
    EXPECT_TRUE(fixture_.dialogs.message_requests().empty());
    EXPECT_EQ(evaluations(), 3u);  // only the last three listed the page
}

// A dialog during which the user navigates the window elsewhere.
class NavigatingDialogs : public host::Dialogs {
public:
    explicit NavigatingDialogs(host::WindowHost& windows) : windows_(windows) {}
    void open_file(host::FileDialogRequest, PathAnswer done) override { done(std::nullopt); }
    void open_folder(host::FileDialogRequest, PathAnswer done) override { done(std::nullopt); }
    void save_file(host::FileDialogRequest, PathAnswer done) override { done(std::nullopt); }
    void message_box(host::MessageBoxRequest, ButtonAnswer done) override {
        (void)windows_.navigate("web-preview-live", "https://site.test/elsewhere");
        done(0);
    }

private:
    host::WindowHost& windows_;
};

TEST_F(FormCommands, APageThatMovedWhileTheDialogWasOpenIsNotFilled) {
    NavigatingDialogs dialogs(fixture_.windows);
    commands::CommandContext context{fixture_.local,  fixture_.runtime,  fixture_.windows, dialogs,
                                     fixture_.opener, fixture_.children, fixture_.pointer};
    commands::Dispatcher dispatcher(context, *commands::sorted_table(browser_commands()));
    auto call = host::fake::make_call("browser_fill_named", {{"label", "E-mail"}, {"value", "v"}});
    ASSERT_TRUE(dispatcher.handle_invoke(call.call));
    for (int i = 0; i < 500 && call.log->replies().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto reply = call.log->only();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error.value_or("filled"), std::string(kPageChanged));
    EXPECT_EQ(evaluations(), 1u);
}

}  // namespace
}  // namespace orvane::desktop::browser
