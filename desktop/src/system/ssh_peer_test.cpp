// SSH checks and remote previews through Debian's OpenSSH client against Debian's sshd.
// ssh reads ~/.ssh/config from the passwd entry, not from $HOME, and the program passes no
// configuration option: the planted client adds -F with the test's own configuration, whose
// aliases stand for the server (trusted), the server with an unknown key, and a closed port.
#include "core/test_hooks.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/system/ssh_client.hpp"
#include "desktop/src/system/ssh_preview.hpp"
#include "desktop/src/system/system_commands.hpp"
#include "guard/secret_guard.hpp"
#include "support/scoped_env.hpp"
#include "support/sshd_peer.hpp"
#include "support/temp_folder.hpp"
#include "workspace/project.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orvane::desktop::system {
namespace {

namespace fs = std::filesystem;
using host::Json;

int closed_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

class SshPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_hooks::kEnabled)
            GTEST_SKIP() << "the client is planted through ORVANE_TEST_SYSTEM_ROOT";
        ASSERT_TRUE(sshd_.ok());
        std::ofstream(temp_ / "known_hosts") << sshd_.host_line() << "\n";
        std::ofstream(temp_ / "no_known_hosts");
        const std::string key = (sshd_.folder() / "user_key").string();
        auto alias = [&](const std::string& name, int port, const std::string& known) {
            return "Host " + name + "\n  HostName 127.0.0.1\n  Port " + std::to_string(port) + "\n  User " +
                   sshd_.user() + "\n  IdentityFile " + key + "\n  IdentitiesOnly yes\n  UserKnownHostsFile " +
                   (temp_ / known).string() + "\n  GlobalKnownHostsFile /dev/null\n";
        };
        std::ofstream(temp_ / "ssh_config")
            << alias("web-01.prod_a", sshd_.port(), "known_hosts") << alias("stranger", sshd_.port(), "no_known_hosts")
            << alias("closed", closed_port(), "known_hosts");
        fs::create_directories(temp_ / "root/usr/bin");
        std::ofstream(temp_ / "root/usr/bin/ssh")
            << "#!/bin/sh\nexec /usr/bin/ssh -F '" << (temp_ / "ssh_config").string() << "' \"$@\"\n";
        fs::permissions(temp_ / "root/usr/bin/ssh", fs::perms(0755));
        env_.set("ORVANE_TEST_SYSTEM_ROOT", (temp_ / "root").string());
    }

    // The answer of one command through the dispatcher: the value's text or "error: " and the text.
    std::string command(std::string name, Json args) {
        auto reply = fixture_.invoke(system_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }

    test::SshPeer sshd_;
    test::TempFolder temp_{"orvane-ssh-peer-"};
    test::ScopedEnv env_;
    commands::fake::ContextFixture fixture_;
};

// One server for every road: a check, a service and a host key; then the previews.
TEST_F(SshPeerTest, ChecksAndPreviewsThroughARealServer) {
    {
        SCOPED_TRACE("checks");
        const Json status =
            Json::parse(command("inspect_ssh", {{"host", "web-01.prod_a"}, {"check", {{"kind", "status"}}}}));
        EXPECT_EQ(status["status"], 0) << status;
        EXPECT_NE(status["output"].get<std::string>().find("load average"), std::string::npos) << status;
        EXPECT_NE(status["output"].get<std::string>().find("Filesystem"), std::string::npos) << status;
        EXPECT_EQ(status["truncated"], false);

        const Json unit =
            Json::parse(command("inspect_ssh", {{"host", "web-01.prod_a"},
                                                {"check", {{"kind", "service"}, {"name", "orvane-absent.service"}}}}));
        EXPECT_TRUE(unit["status"].is_number_integer() && unit["status"] != 0) << "an answer, not an error: " << unit;

        const Json stranger =
            Json::parse(command("inspect_ssh", {{"host", "stranger"}, {"check", {{"kind", "status"}}}}));
        EXPECT_EQ(stranger["status"], 255) << stranger;
        EXPECT_NE(stranger["output"].get<std::string>().find("Host key verification failed"), std::string::npos)
            << stranger;
        EXPECT_EQ(fs::file_size(temp_ / "no_known_hosts"), 0u) << "the unknown key is not written down";
    }

    // The remote files, and the project whose file goes beside them.
    const fs::path remote = temp_ / "remote", project = temp_ / "project";
    fs::create_directories(remote / "dir.conf");
    fs::create_directories(project);
    std::ofstream(project / "nginx.conf") << "server { listen 80; }\n";
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(remote / name, std::ios::binary) << bytes;
    };
    write("app.conf", "server { listen 8080; }\n");
    fs::create_symlink(remote / "app.conf", remote / "link.conf");
    write("exact.txt", std::string(131072, 'x'));
    write("over.txt", std::string(131073, 'x'));
    write("zero.txt", std::string("a\0b", 3));
    write("latin.txt", "caf\xE9\n");
    write("crlf.ini", "a = 1\r\nb = 2\r\n");
    write("secret.toml", "aws = 'AKIA" + std::string(16, 'A') + "'\n");
    {
        auto opened = workspace::open_project(project.string());
        ASSERT_TRUE(opened);
        *fixture_.local.project.lock().value() = projects::OpenProject{std::move(*opened), {}};
    }
    const std::string root = fs::canonical(project).string();
    auto preview = [&](const std::string& host, const std::string& path, const std::string& file = "nginx.conf") {
        return command("ssh_preview_file", {{"host", host}, {"remote", path}, {"project", root}, {"file", file}});
    };
    const std::string proposed = R"("proposed":"server { listen 80; }\n"})";
    struct Case {
        std::string name;
        std::string answer;
    } cases[] = {
        {"app.conf", R"({"current":"server { listen 8080; }\n",)" + proposed},
        {"missing.conf", R"({"current":null,)" + proposed},
        {"crlf.ini", R"({"current":"a = 1\r\nb = 2\r\n",)" + proposed},
        {"exact.txt", R"({"current":")" + std::string(131072, 'x') + "\"," + proposed},
        {"link.conf", "error: " + std::string(kNotRegular)},
        {"dir.conf", "error: " + std::string(kNotRegular)},
        {"over.txt", "error: " + std::string(kTooLarge)},
        {"zero.txt", "error: " + std::string(kTooLarge)},
        {"latin.txt", "error: " + std::string(kNotUtf8)},
        {"secret.toml", "error: " + std::string(guard::kSecretRefusal)},
    };
    for (const auto& [name, answer] : cases)
        EXPECT_EQ(preview("web-01.prod_a", (remote / name).string()), answer) << name;
    EXPECT_EQ(preview("closed", (remote / "app.conf").string()), "error: " + std::string(kReadFailed))
        << "what the client said on its error stream is not shown";
    EXPECT_EQ(preview("web-01.prod_a", (remote / "app.conf").string(), "../outside.conf").substr(0, 7), "error: ");

    // The order of the refusals: project, remote path, host, client.
    EXPECT_EQ(preview("bad host", "relative.conf"), "error: " + std::string(kRemoteNotAbsolute));
    EXPECT_EQ(preview("bad host", "/etc/x.sh"), "error: " + std::string(kRemoteRefused));
    fs::remove(temp_ / "root/usr/bin/ssh");
    EXPECT_EQ(preview("bad host", "/etc/x.conf"), "error: " + std::string(kBadHost));
    EXPECT_EQ(preview("web-01.prod_a", "/etc/x.conf"), "error: " + std::string(kNoOpenSsh));
    (*fixture_.local.project.lock().value()).reset();
    EXPECT_EQ(preview("bad host", "relative"), "error: Откройте папку проекта");
}

}  // namespace
}  // namespace orvane::desktop::system
