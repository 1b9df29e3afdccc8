// An agent task in the real desktop program under Xvfb, driven from its page: the project is
// opened through the fake folder dialog, the fake cloud over HTTPS scripts the agent's steps,
// and the drafts are reviewed in the page, one chunk accepted and a new file rejected, with
// the project folder checked on disk after each choice.
#include "desktop/host/fake/fakes.hpp"
#include "desktop/host/xvfb/driver.hpp"
#include "desktop/src/commands/command_table.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/src/shell/desktop_app.hpp"
#include "core/test_hooks.hpp"
#include "support/fake_cloud.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace orvane;
using namespace orvane::desktop;
using namespace std::chrono_literals;
using host::Json;

namespace {

// Page helpers: waiting, finding controls by their accessible name, typing into React's
// controlled fields.
constexpr std::string_view kHelpers = R"js(
const wait = async (find, what) => {
  for (let i = 0; i < 1600; i++) {
    const found = find();
    if (found) return found;
    await new Promise((done) => setTimeout(done, 25));
  }
  throw new Error("not found: " + what + " in: " + document.querySelector(".veltra")?.textContent);
};
const named = (element) => element.getAttribute("aria-label") ?? element.textContent.trim();
const button = (name) => [...document.querySelectorAll("button, summary")].find((b) => named(b) === name);
const press = async (name) => (await wait(() => { const b = button(name); return b && !b.disabled && b; }, name)).click();
const type = (element, value) => {
  const proto = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
  element.dispatchEvent(new Event("input", { bubbles: true }));
};
const texts = (selector) => [...document.querySelectorAll(selector)].map((node) => node.textContent);
)js";

// Reads without newline translation, so comparisons are byte for byte. A file that cannot be
// opened gives an empty string, which fails against the non-empty texts expected here.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(PageTasks, AnAgentTasksDraftsAreReviewedChunkByChunkAndOnlyTheChosenChangeIsWritten) {
    // Without the test hooks the variables set below would not lead the program to the fake cloud,
    // so the test is skipped instead of trying a real connection.
    if (!test_hooks::kEnabled) GTEST_SKIP() << "the fake cloud is reached through ORVANE_TEST_CONNECT_TO";
    namespace fs = std::filesystem;
    test::FakeCloud cloud;
    ASSERT_TRUE(cloud.ok());
    test::ScopedEnv env;
    // Set before the desktop is built, so that the redirect, the certificate authority and the key
    // are in place before anything can connect.
    env.set("ORVANE_TEST_CONNECT_TO", cloud.connect_to())
        .set("ORVANE_TEST_CA_FILE", cloud.ca_file())
        .set("ORVANE_API_KEY", "orv_" + std::string(43, 'T'));

    test::TempFolder temp("orvane-page-tasks-");
    const fs::path project = temp / "site";
    fs::create_directory(project);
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
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the program opens the folder.
    std::ofstream(project / "app.py", std::ios::binary) << original;

    // Two places of app.py change and notes.md is created; only drafts, until reviewed.
    const auto step = [](Json action) { return action.dump(); };
    // Forty lines from the first cover all ten lines of the file. The same step is scripted again
    // before the second replace.
    const std::string read = step({{"action", "read"}, {"path", "app.py"}, {"start", 1}, {"lines", 40}});
    // One answer for each request the agent makes, in order: read, replace, read, replace, create,
    // done. These six are the "Запросов к модели · 6" that the page shows at the end. Each "old"
    // text occurs exactly once in app.py, so it points to a single place.
    cloud.agent_steps({
        read,
        step({{"action", "replace"}, {"path", "app.py"}, {"old", "\"Привет\""}, {"new", "\"Здравствуйте\""}}),
        read,
        step({{"action", "replace"}, {"path", "app.py"}, {"old", "print(greet(sys.argv[1]))"},
              {"new", "print(greet(sys.argv[1]), flush=True)"}}),
        step({{"action", "create"}, {"path", "notes.md"}, {"text", "# Заметки\n"}}),
        step({{"action", "done"}, {"summary", "Приветствие и вывод поправлены"}}),
    });

    auto dialogs = std::make_shared<host::fake::FakeDialogs>();
    // Queued before the page presses the button, since the fake dialog answers from what it was
    // given.
    dialogs->answer_paths({project});
    auto table = commands::command_table();
    ASSERT_TRUE(table) << table.error().text;
    shell::DesktopOptions options;
    // Holds the table by reference and moves it out, so this factory is good for one call only,
    // and the table must stay alive until build() has made it.
    options.make_handler = [&table](shell::Services services) -> Result<host::CommandHandler> {
        return commands::make_command_handler(services, std::move(*table));
    };
    options.dialogs = dialogs;
    options.opener = std::make_shared<host::fake::RecordingOpener>();
    options.disable_sandbox = ::geteuid() == 0;
    auto desktop = shell::DesktopApp::build(std::move(options));
    ASSERT_TRUE(desktop) << desktop.error().text;
    host::Application& app = (*desktop)->application();

    std::thread driver_thread([&] {
        // Declared first, so it is destroyed last and quits the application on every way out of
        // the lambda, a failed ASSERT included. run() below waits for that.
        host::xvfb::QuitAtEnd quit_at_end{app};
        host::xvfb::Driver driver(app);
        // The helpers go in front of each script, so every body can use them without anything
        // being installed in the page. Their wait() tries 1600 times with 25 ms pauses, about 40
        // seconds, and then throws with the page's text, so a missing control fails with a
        // description. Their type() calls the prototype's value setter because React ignores an
        // input event when the value was set through the element's own tracked property.
        auto page = [&](std::string_view body) { return driver.run("main", std::string(kHelpers) + std::string(body)); };
        // Anything but a plain true, an error from a page that is not ready included, compares
        // unequal and is tried again.
        ASSERT_TRUE(driver.until([&] { return page("return !!document.querySelector('.veltra')") == true; }));

        // The folder dialog opens the project; a typed request becomes a task that edits it.
        EXPECT_EQ(page(R"js(
            await press("Открыть папку");
            await wait(() => document.querySelector(".sidebar-project.active"), "the open project");
            type(document.querySelector("textarea[aria-label='Текст задачи']"), "Поправь приветствие и вывод");
            await wait(() => !document.querySelector("button.send-button").disabled, "sending");
            document.querySelector("button.send-button").click();
            await wait(() => texts("article.message").length === 2 && document.querySelector(".review-callout"), "the answer");
            return texts("article.message").map((text) => text.trim());
        )js"),
                  Json::parse(R"(["Поправь приветствие и вывод",
                                  "Приветствие и вывод поправлены\n\nПредложенные файлы\napp.py\nnotes.md"])"));
        // The button must open the dialog exactly once; a second request would mean the project
        // was asked for again.
        ASSERT_EQ(dialogs->folder_requests().size(), 1u);
        const auto asked = cloud.requests();
        EXPECT_TRUE(std::ranges::any_of(asked, [](const test::RecordedRequest& request) {
            return request.path.ends_with("/chat") && request.body.find("Поправь приветствие и вывод") != std::string::npos;
        })) << "the task never reached the cloud";
        // The agent has finished and both drafts are listed in the page, yet the disk is
        // untouched. This has to be checked before the first accept, which changes app.py.
        EXPECT_EQ(read_bytes(project / "app.py"), original);
        EXPECT_FALSE(fs::exists(project / "notes.md"));

        // app.py's two chunks; the second is chosen and accepted. What was not chosen stays a
        // draft against the version now on disk, and rejecting it closes the file's draft.
        EXPECT_EQ(page(R"js(
            await press("Посмотреть правки");
            await wait(() => texts(".task-review .task-chunks label").length === 2, "the chunks");
            return texts(".task-review .task-chunks label");
        )js"),
                  Json::parse(R"(["Правка 1 · строка 2", "Правка 2 · строка 10"])"));
        EXPECT_EQ(page(R"js(
            document.querySelectorAll(".task-review .task-chunks input")[1].click();
            await press("Принять выбранное");
            await wait(() => texts(".task-review .task-chunks label").length === 1, "the chunk left");
            return texts(".task-review .task-chunks label");
        )js"),
                  Json::parse(R"(["Правка 1 · строка 2"])"));
        // The expected file is built from the original with only the print call replaced, so the
        // old greeting must still be there. Writing the whole draft, or the other chunk, would
        // fail the comparison.
        std::string accepted = original;
        const std::string_view print = "print(greet(sys.argv[1]))";
        accepted.replace(accepted.find(print), print.size(), "print(greet(sys.argv[1]), flush=True)");
        EXPECT_EQ(read_bytes(project / "app.py"), accepted);
        // Rejecting what is left of app.py's draft moves the review on to the next file. Waiting
        // for the new-file label makes sure the list of drafts is read after that switch and not
        // before it.
        EXPECT_EQ(page(R"js(
            await press("Отклонить черновик");
            await wait(() => document.querySelector(".task-review .diff-labels span")?.textContent === "Новый файл", "the new file");
            return [...document.querySelector(".task-panel select").options].map((option) => option.value);
        )js"),
                  Json::parse(R"(["notes.md"])"));
        // Rejecting drops only the unaccepted chunk; the change already written must not be rolled
        // back with it.
        EXPECT_EQ(read_bytes(project / "app.py"), accepted);

        // The new file is rejected: its draft closes and nothing is written.
        EXPECT_EQ(page(R"js(
            await press("Отклонить черновик");
            await wait(() => !document.querySelector(".task-panel select"), "no drafts left");
            return texts(".task-panel .tool-note").filter((note) => note.includes(" · "));
        )js"),
                  Json::parse(R"(["Запросов к модели · 6", "Сохранено изменений · 1", "Отклонено черновиков · 2"])"));
        // The counters just read agree with the steps taken: one accepted change, and two rejected
        // drafts, the rest of app.py and notes.md.
        EXPECT_FALSE(fs::exists(project / "notes.md"));
        EXPECT_EQ(read_bytes(project / "app.py"), accepted);
        // Checked last, so an error notice still on display from any earlier step fails the test
        // even if the files came out right.
        EXPECT_EQ(page("return document.querySelectorAll('[role=alert]').length"), 0);
    });
    // Blocks here until the driver's guard quits the application; the join then makes sure the
    // last checks have finished before the locals they use are destroyed.
    auto ran = (*desktop)->run();
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}

}  // namespace
