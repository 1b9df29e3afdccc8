// The page's tool panels in the real desktop program under Xvfb: the built page, the command
// table and `Local` in this process, with fake dialogs standing in for the native ones and
// the real peers behind the commands (an MCP server on loopback, real git). The page is
// driven as a user would, by the captions of its buttons.
#include "desktop/src/xvfb/page_session.hpp"
#include "core/test_hooks.hpp"
#include "support/mcp_peers.hpp"
#include "support/sshd_peer.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::xvfb_page;
using namespace std::chrono_literals;
using host::Json;

namespace {

TEST(PageTools, TheMcpPanelConnectsReadsAndCallsAfterTheConfirmationAndDisconnectsWhenClosed) {
    test::McpPeer server(test::McpPeer::Kind::sdk_json);
    ASSERT_TRUE(server.ok());
    PageSession session;
    session.dialogs().answer_buttons({0});  // "Выполнить один раз"
    session.run([&](PageSession& program) {
        auto page = [&](std::string_view body) { return program.page(body); };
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
        auto asked = program.dialogs().message_requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Разрешить один вызов MCP");
        EXPECT_NE(asked[0].text.find("echo"), std::string::npos) << asked[0].text;
        EXPECT_EQ(page("return document.querySelectorAll('[role=alert]').length"), 0);

        // Closing the panel ends the session on the server.
        page(R"js(document.querySelector("button[aria-label='Свернуть MCP']").click(); return true;)js");
        EXPECT_TRUE(program.driver().until([&] { return server.log()["deletes"].size() == 1; }, 20s)) << server.log().dump();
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

    PageSession session({.environment = {{"ORVANE_TEST_SYSTEM_ROOT", (temp / "root").string()}}});
    session.run([&](PageSession& program) {
        auto output = program.page(R"js(
            await press("Инструменты");
            await press("SSH");
            await type("Хост или SSH-псевдоним", "web-01");
            (await ready("Проверить по SSH")).click();
            await shown("Проверка завершена");
            return await text("pre[aria-label='Результат проверки SSH']");
        )js");
        ASSERT_TRUE(output.is_string()) << output.dump();
        EXPECT_NE(output.get<std::string>().find("load average"), std::string::npos) << output.dump();
    });
}

TEST(PageTools, TheTerminalExplainsThatItCannotRunHere) {
    PageSession session;
    session.run([&](PageSession& program) {
        EXPECT_EQ(program.page(R"js(
            await press("Инструменты");
            await press("Терминал");
            await shown("Для выполнения команд нужна Linux-версия Veltra с bubblewrap.");
            await type("Команда", "git status --short");
            return byText("button", "Выполнить команду").disabled;
        )js"), true);
    });
}

}  // namespace
