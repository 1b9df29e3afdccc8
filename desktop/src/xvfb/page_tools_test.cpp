// The page's tool panels in the real desktop program under Xvfb: the built page, the command
// table and `Local` in this process, with fake dialogs standing in for the native ones and
// the real peers behind the commands (an MCP server on loopback, real git). The page is
// driven as a user would, by the captions of its buttons.
#include "desktop/host/fake/fakes.hpp"
#include "desktop/host/xvfb/driver.hpp"
#include "desktop/src/commands/command_table.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/src/shell/desktop_app.hpp"
#include "core/test_hooks.hpp"
#include "support/mcp_peers.hpp"
#include "support/scoped_env.hpp"
#include "support/sshd_peer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace orvane;
using namespace orvane::desktop;
using namespace std::chrono_literals;
using host::Json;

namespace {

// Page helpers that every step below runs with: waiting, finding controls by caption or
// label, and typing into React's controlled fields.
constexpr std::string_view kHelpers = R"js(
const wait = async (find, what) => {
  for (let i = 0; i < 800; i++) {
    const found = find();
    if (found) return found;
    await new Promise((done) => setTimeout(done, 25));
  }
  const panel = document.querySelector(".workspace");
  throw new Error("not found: " + what + (panel ? " in: " + panel.textContent : ""));
};
const byText = (selector, text) =>
  [...document.querySelectorAll(selector)].find((element) => element.textContent.trim() === text);
const press = async (text) => (await wait(() => byText("button, summary", text), text)).click();
const field = (label) => {
  const caption = byText("label", label);
  return caption && (caption.control ?? document.getElementById(caption.htmlFor));
};
const type = async (label, value) => {
  const element = await wait(() => field(label), label);
  const proto = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(element, value);
  element.dispatchEvent(new Event("input", { bubbles: true }));
};
const choose = async (label, value) => {
  const element = await wait(() => field(label), label);
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(element, value);
  element.dispatchEvent(new Event("change", { bubbles: true }));
};
const text = async (selector) => (await wait(() => document.querySelector(selector), selector)).textContent;
const shown = (caption) => wait(() => byText("p, span, pre, dd", caption), caption);
)js";

class PageSession {
public:
    explicit PageSession(std::shared_ptr<host::fake::FakeDialogs> dialogs) : dialogs_(std::move(dialogs)) {}

    // Runs the program, hands its driver to `steps` on a thread of its own, and closes the
    // program when they are done.
    void run(const std::function<void(host::xvfb::Driver&)>& steps) {
        auto table = commands::command_table();
        ASSERT_TRUE(table) << table.error().text;
        shell::DesktopOptions options;
        options.make_handler = [&table](shell::Services services) -> Result<host::CommandHandler> {
            return commands::make_command_handler(services, std::move(*table));
        };
        options.dialogs = dialogs_;
        options.opener = std::make_shared<host::fake::RecordingOpener>();
        options.disable_sandbox = ::geteuid() == 0;
        auto desktop = shell::DesktopApp::build(std::move(options));
        ASSERT_TRUE(desktop) << desktop.error().text;
        host::Application& app = (*desktop)->application();
        std::thread driver_thread([&] {
            struct QuitAtEnd {
                host::Application& app;
                ~QuitAtEnd() { app.quit(); }
            } quit_at_end{app};
            host::xvfb::Driver driver(app);
            ASSERT_TRUE(driver.until([&] { return page(driver, "return !!document.querySelector('.veltra')") == true; }));
            steps(driver);
        });
        auto ran = (*desktop)->run();
        driver_thread.join();
        EXPECT_TRUE(ran) << ran.error().text;
    }

    // What the async function `body` returns in the main page, helpers in scope.
    static Json page(host::xvfb::Driver& driver, std::string_view body) {
        return driver.run("main", std::string(kHelpers) + std::string(body));
    }

private:
    std::shared_ptr<host::fake::FakeDialogs> dialogs_;
};

TEST(PageTools, TheMcpPanelConnectsReadsAndCallsAfterTheConfirmationAndDisconnectsWhenClosed) {
    test::McpPeer server(test::McpPeer::Kind::sdk_json);
    ASSERT_TRUE(server.ok());
    auto dialogs = std::make_shared<host::fake::FakeDialogs>();
    dialogs->answer_buttons({0});  // "Выполнить один раз"
    PageSession session(dialogs);
    session.run([&](host::xvfb::Driver& driver) {
        auto page = [&](std::string_view body) { return PageSession::page(driver, body); };
        EXPECT_EQ(page(R"js(
            await press("Инструменты");
            await press("Источники MCP");
            await type("Адрес MCP-сервера", )js" + Json(server.url()).dump() + R"js();
            await press("Подключить MCP");
            return (await wait(() => [...document.querySelectorAll("[role=status]")]
              .find((line) => line.textContent.startsWith("Подключено · MCP ")), "connected")).textContent !== "";
        )js"), true);
        EXPECT_EQ(page(R"js(
            await choose("Ресурс", "fixture://readme");
            await press("Открыть ресурс");
            return await text("pre[aria-label='Текст ресурса MCP']");
        )js"), "Привет from the fixture");
        EXPECT_EQ(page(R"js(
            await press("Инструменты MCP · 2");
            await choose("Инструмент", "echo");
            await type("Аргументы JSON", '{"text": "эхо"}');
            await press("Проверить и вызвать");
            await shown("Вызов выполнен");
            return await text("pre[aria-label='Результат инструмента MCP']");
        )js"), "эхо");
        auto asked = dialogs->message_requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Разрешить один вызов MCP");
        EXPECT_NE(asked[0].text.find("echo"), std::string::npos) << asked[0].text;
        EXPECT_EQ(page("return document.querySelectorAll('[role=alert]').length"), 0);

        // Closing the panel ends the session on the server.
        page(R"js(document.querySelector("button[aria-label='Свернуть MCP']").click(); return true;)js");
        EXPECT_TRUE(driver.until([&] { return server.log()["deletes"].size() == 1; }, 20s)) << server.log().dump();
    });
}

// ssh reads ~/.ssh from the passwd entry, not from $HOME: a planted client passes the test's
// own configuration, whose alias stands for the server with its key already trusted.
TEST(PageTools, TheSshToolChecksARealServer) {
    if (!test_hooks::kEnabled) GTEST_SKIP() << "the client is planted through ORVANE_TEST_SYSTEM_ROOT";
    namespace fs = std::filesystem;
    test::SshPeer sshd;
    ASSERT_TRUE(sshd.ok());
    test::TempFolder temp("orvane-page-ssh-");
    std::ofstream(temp / "known_hosts") << sshd.host_line() << "\n";
    std::ofstream(temp / "ssh_config") << "Host web-01\n  HostName 127.0.0.1\n  Port " << sshd.port() << "\n  User "
                                       << sshd.user() << "\n  IdentityFile " << (sshd.folder() / "user_key").string()
                                       << "\n  IdentitiesOnly yes\n  UserKnownHostsFile " << (temp / "known_hosts").string()
                                       << "\n  GlobalKnownHostsFile /dev/null\n";
    fs::create_directories(temp / "root/usr/bin");
    std::ofstream(temp / "root/usr/bin/ssh")
        << "#!/bin/sh\nexec /usr/bin/ssh -F '" << (temp / "ssh_config").string() << "' \"$@\"\n";
    fs::permissions(temp / "root/usr/bin/ssh", fs::perms(0755));
    test::ScopedEnv env("ORVANE_TEST_SYSTEM_ROOT", (temp / "root").string());

    PageSession session(std::make_shared<host::fake::FakeDialogs>());
    session.run([&](host::xvfb::Driver& driver) {
        auto output = PageSession::page(driver, R"js(
            await press("Инструменты");
            await press("SSH");
            await type("Хост или SSH-псевдоним", "web-01");
            const run = await wait(() => {
              const button = byText("button", "Проверить по SSH");
              return button && !button.disabled && button;
            }, "a ready check");
            run.click();
            await shown("Проверка завершена");
            return await text("pre[aria-label='Результат проверки SSH']");
        )js");
        ASSERT_TRUE(output.is_string()) << output.dump();
        EXPECT_NE(output.get<std::string>().find("load average"), std::string::npos) << output.dump();
    });
}

TEST(PageTools, TheTerminalExplainsThatItCannotRunHere) {
    PageSession session(std::make_shared<host::fake::FakeDialogs>());
    session.run([&](host::xvfb::Driver& driver) {
        EXPECT_EQ(PageSession::page(driver, R"js(
            await press("Инструменты");
            await press("Терминал");
            await shown("Для выполнения команд нужна Linux-версия Veltra с bubblewrap.");
            await type("Команда", "git status --short");
            return byText("button", "Выполнить команду").disabled;
        )js"), true);
    });
}

}  // namespace
