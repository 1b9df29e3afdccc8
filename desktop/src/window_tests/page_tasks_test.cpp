// An agent task in the real desktop program under Xvfb, driven from its page: the project is
// opened through the fake folder dialog, the fake cloud over HTTPS scripts the agent's steps,
// and the drafts are reviewed in the page, one chunk accepted and a new file rejected, with
// the project folder checked on disk after each choice.
#include "desktop/testing/page_session.hpp"
#include "core/test_hooks.hpp"
#include "support/fake_cloud.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::xvfb_page;
using host::Json;

namespace {

// The texts of the elements of a selector, for the page bodies below.
constexpr std::string_view kTexts =
    "const texts = (selector) => [...document.querySelectorAll(selector)].map((node) => node.textContent);\n";

TEST(PageTasks, AnAgentTasksDraftsAreReviewedChunkByChunkAndOnlyTheChosenChangeIsWritten) {
    if (!test_hooks::kEnabled)
        GTEST_SKIP() << "the fake cloud is reached through ORVANE_TEST_CONNECT_TO";
    namespace fs = std::filesystem;
    test::FakeCloud cloud;
    ASSERT_TRUE(cloud.ok());
    test::TempFolder project("orvane-page-tasks-");
    const auto read = [&](std::string_view name) {
        std::ifstream in(project / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string original =
        "import sys\n"
        "GREETING = \"Привет\"\n"
        "\n"
        "\n"
        "def greet(name):\n"
        "    return GREETING + \", \" + name\n"
        "\n"
        "\n"
        "def main():\n"
        "    print(greet(sys.argv[1]))\n";
    std::ofstream(project / "app.py", std::ios::binary) << original;

    // Two places of app.py change and notes.md is created; only drafts, until reviewed.
    const auto step = [](Json action) { return action.dump(); };
    const std::string look = step({{"action", "read"}, {"path", "app.py"}, {"start", 1}, {"lines", 40}});
    cloud.agent_steps({
        look,
        step({{"action", "replace"}, {"path", "app.py"}, {"old", "\"Привет\""}, {"new", "\"Здравствуйте\""}}),
        look,
        step({{"action", "replace"},
              {"path", "app.py"},
              {"old", "print(greet(sys.argv[1]))"},
              {"new", "print(greet(sys.argv[1]), flush=True)"}}),
        step({{"action", "create"}, {"path", "notes.md"}, {"text", "# Заметки\n"}}),
        step({{"action", "done"}, {"summary", "Приветствие и вывод поправлены"}}),
    });

    PageSession session({.environment = cloud_environment(cloud)});
    session.dialogs().answer_paths({project.path()});
    session.run([&](PageSession& program) {
        auto page = [&](std::string_view body) { return program.page(std::string(kTexts) + std::string(body)); };
        auto shot = [&](std::string_view name) { EXPECT_GT(program.screenshot(name), 8) << name; };

        // The folder dialog opens the project; a typed request becomes a task that edits it.
        EXPECT_EQ(page(R"js(
            document.querySelector("button[aria-label='Открыть папку']").click();
            await wait(() => document.querySelector(".sidebar-project.active"), "the open project");
            await type("Текст задачи", "Поправь приветствие и вывод");
            await wait(() => !document.querySelector("button.send-button").disabled, "sending");
            document.querySelector("button.send-button").click();
            await wait(() => texts("article.message").length === 2 && document.querySelector(".review-callout"), "the answer");
            return texts("article.message").map((text) => text.trim());
        )js"),
                  Json::parse(R"(["Поправь приветствие и вывод",
                                  "Приветствие и вывод поправлены\n\nПредложенные файлы\napp.py\nnotes.md"])"));
        ASSERT_EQ(program.dialogs().folder_requests().size(), 1u);
        const auto asked = cloud.requests();
        EXPECT_TRUE(std::ranges::any_of(asked, [](const test::RecordedRequest& request) {
            return request.path.ends_with("/chat") &&
                   request.body.find("Поправь приветствие и вывод") != std::string::npos;
        })) << "the task never reached the cloud";
        EXPECT_EQ(read("app.py"), original);
        EXPECT_FALSE(fs::exists(project / "notes.md"));
        shot("veltra-task-chat");

        // app.py's two chunks; the second is chosen and accepted. What was not chosen stays a
        // draft against the version now on disk, and rejecting it closes the file's draft.
        EXPECT_EQ(page(R"js(
            await press("Посмотреть правки");
            await wait(() => texts(".task-review .task-chunks label").length === 2, "the chunks");
            document.querySelector(".task-review").scrollIntoView();
            return texts(".task-review .task-chunks label");
        )js"),
                  Json::parse(R"(["Правка 1 · строка 2", "Правка 2 · строка 10"])"));
        shot("veltra-task-review");
        EXPECT_EQ(page(R"js(
            document.querySelectorAll(".task-review .task-chunks input")[1].click();
            await press("Принять выбранное");
            await wait(() => texts(".task-review .task-chunks label").length === 1, "the chunk left");
            return texts(".task-review .task-chunks label");
        )js"),
                  Json::parse(R"(["Правка 1 · строка 2"])"));
        std::string accepted = original;
        const std::string_view print = "print(greet(sys.argv[1]))";
        accepted.replace(accepted.find(print), print.size(), "print(greet(sys.argv[1]), flush=True)");
        EXPECT_EQ(read("app.py"), accepted);
        EXPECT_EQ(page(R"js(
            await press("Отклонить черновик");
            await wait(() => document.querySelector(".task-review .diff-labels span")?.textContent === "Новый файл", "the new file");
            return [...document.querySelector(".task-panel select").options].map((option) => option.value);
        )js"),
                  Json::parse(R"(["notes.md"])"));
        EXPECT_EQ(read("app.py"), accepted);

        // The new file is rejected: its draft closes and nothing is written.
        EXPECT_EQ(page(R"js(
            await press("Отклонить черновик");
            await wait(() => !document.querySelector(".task-panel select"), "no drafts left");
            return texts(".task-panel .tool-note").filter((note) => note.includes(" · "));
        )js"),
                  Json::parse(R"(["Запросов к модели · 6", "Сохранено изменений · 1", "Отклонено черновиков · 2"])"));
        EXPECT_FALSE(fs::exists(project / "notes.md"));
        EXPECT_EQ(read("app.py"), accepted);
        EXPECT_EQ(page("return document.querySelectorAll('[role=alert]').length"), 0);

        // The accepted file in the comparison panel, with a line typed beside it.
        EXPECT_EQ(page(R"js(
            await press("Файлы проекта");
            await press("app.py");
            const draft = await wait(() => document.querySelector(".inspector .cm-merge-b .cm-content"), "the editor");
            draft.focus();
            document.execCommand("insertText", false, "# -*- coding: utf-8 -*-\n");
            return !(await ready("Применить правки")).disabled;
        )js"),
                  true);
        shot("veltra-task-comparison");
    });
}

}  // namespace
