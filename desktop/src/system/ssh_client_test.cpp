// The SSH check against planted clients that do on cue what a server cannot: exact byte
// counts, control characters, a cut character, endless output, a client that never ends,
// and dumps of how it was called. The rules have a table each.
#include "desktop/src/system/ssh_client.hpp"

#include "core/test_hooks.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/system/system_commands.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvane::desktop::system {
namespace {

namespace fs = std::filesystem;
using host::Json;

std::string slurp(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// A client planted at <root>/usr/bin/ssh, found there through the test hook.
class FakeSsh : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test_hooks::kEnabled)
            GTEST_SKIP() << "the client is planted through ORVANE_TEST_SYSTEM_ROOT";
        fs::create_directories(temp_ / "root/usr/bin");
    }
    void plant(const std::string& body) {
        const fs::path ssh = temp_ / "root/usr/bin/ssh";
        std::ofstream(ssh) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(ssh, fs::perms(0755));
    }
    Result<SshResult> check(const SshCheck& check = SshStatusCheck{}, SshCheckLimits limits = {}) {
        return inspect_ssh(children_, "web-01.prod_a", check, limits);
    }
    // What the command answered through the dispatcher: the value's text or "error: " and the text.
    std::string command(std::string name, Json args) {
        auto reply = fixture_.invoke(system_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return "no single answer";
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }

    test::TempFolder temp_{"orvane-fake-ssh-"};
    test::ScopedEnv root_{"ORVANE_TEST_SYSTEM_ROOT", (temp_ / "root").string()};
    shell::ChildRegistry children_;
    commands::fake::ContextFixture fixture_;
};

TEST(SshArguments, HostRule) {
    const std::string longest(120, 'a');
    for (const std::string& host : std::vector<std::string>{"web-01.prod_a", "a", "192.168.0.1", "Db_2", longest}) {
        auto args = ssh_arguments(host);
        ASSERT_TRUE(args) << host;
        EXPECT_EQ(args->size(), 25u);
        EXPECT_EQ(args->back(), host);
    }
    for (const std::string& host : std::vector<std::string>{"", std::string(121, 'a'), "root@web", "-oProxyCommand=x",
                                                            "web 01", "_x", "[::1]", "web:22", "web\n", "вэб"})
        EXPECT_EQ(ssh_arguments(host).error().text, kBadHost) << host;
}

TEST(SshArguments, FixedOptionsEachAfterItsOwnDashO) {
    const std::vector<std::string> expected{"-T",
                                            "-o",
                                            "BatchMode=yes",
                                            "-o",
                                            "StrictHostKeyChecking=yes",
                                            "-o",
                                            "ConnectTimeout=8",
                                            "-o",
                                            "ConnectionAttempts=1",
                                            "-o",
                                            "ClearAllForwardings=yes",
                                            "-o",
                                            "ForwardAgent=no",
                                            "-o",
                                            "PermitLocalCommand=no",
                                            "-o",
                                            "ControlMaster=no",
                                            "-o",
                                            "ControlPath=none",
                                            "-o",
                                            "RemoteCommand=none",
                                            "-o",
                                            "SendEnv=-*",
                                            "--",
                                            "db"};
    EXPECT_EQ(ssh_arguments("db").value(), expected);
}

TEST_F(FakeSsh, ServiceNameRuleAndTheOrderOfChecks) {
    plant("exit 3");
    for (const std::string& name :
         std::vector<std::string>{"nginx.service", "nginx", "getty@tty1.service", "a_b-c.d", std::string(128, 'n')})
        EXPECT_EQ(check(SshServiceCheck{name}).value().status, 3) << name;
    for (const std::string& name :
         std::vector<std::string>{".hidden", "a/b", "a b", std::string(129, 'n'), "", "-x", "a;b", "a$b"})
        EXPECT_EQ(check(SshServiceCheck{name}).error().text, kBadService) << name;

    // The host first, then the unit, then the client.
    EXPECT_EQ(inspect_ssh(children_, "bad host", SshServiceCheck{"a b"}).error().text, kBadHost);
    fs::remove(temp_ / "root/usr/bin/ssh");
    EXPECT_FALSE(ssh_available());
    EXPECT_EQ(inspect_ssh(children_, "bad host", SshStatusCheck{}).error().text, kBadHost);
    EXPECT_EQ(check(SshServiceCheck{"a b"}).error().text, kBadService);
    EXPECT_EQ(check().error().text, kNoOpenSsh);
    plant("exit 0");
    EXPECT_TRUE(ssh_available());
}

TEST_F(FakeSsh, CallsTheClientWithTheWordsAndAnEnvironmentWithoutTheKey) {
    const fs::path argv = temp_ / "argv", env = temp_ / "env";
    plant("printf '%s\\n' \"$@\" > '" + argv.string() + "'; env > '" + env.string() + "'; cat; exit 0");
    test::ScopedEnv vars;
    vars.set("ORVANE_API_KEY", "orv_secret").set("ORVANE_SSH_TEST_MARK", "kept");

    ASSERT_TRUE(check(SshServiceCheck{"nginx.service"}));  // cat ends at once: stdin is /dev/null
    auto words = ssh_arguments("web-01.prod_a").value();
    std::string expected;
    for (const auto& word : words)
        expected += word + "\n";
    EXPECT_EQ(slurp(argv), expected + "systemctl\nis-active\n--\nnginx.service\n");
    const std::string seen = slurp(env);
    EXPECT_EQ(seen.find("ORVANE_API_KEY"), std::string::npos);
    EXPECT_NE(seen.find("ORVANE_SSH_TEST_MARK=kept\n"), std::string::npos);

    ASSERT_TRUE(check());
    EXPECT_EQ(slurp(argv), expected + "uptime; df -h\n") << "one remote word";
}

TEST_F(FakeSsh, OutputIsBothStreamsCleanedAndJoined) {
    struct Case {
        const char* script;
        const char* output;
    } cases[] = {
        {"exit 0", ""},
        {"printf 'up 3 days\\n'", "up 3 days\n"},
        {"printf 'denied\\n' >&2; exit 255", "denied\n"},
        {"printf 'out'; printf 'err' >&2", "out\nerr"},
        {"printf 'a\\r\\nb\\000c\\033[31md\\302\\205e\\tf\\n'", "a\nbc[31mde\tf\n"},
        {"printf 'bad \\377 byte'", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [script, output] : cases) {
        plant(script);
        auto result = check();
        ASSERT_TRUE(result) << script;
        EXPECT_EQ(result->output, output) << script;
        EXPECT_FALSE(result->truncated) << script;
    }
}

TEST_F(FakeSsh, StreamLimitKeepsTheFirstBytesAndMarksTheRest) {
    struct Case {
        std::string script;
        std::string output;
        bool truncated;
    } cases[] = {
        {"head -c 24576 /dev/zero | tr '\\0' x", std::string(24576, 'x'), false},
        {"head -c 24577 /dev/zero | tr '\\0' x", std::string(24576, 'x'), true},
        {"head -c 24577 /dev/zero | tr '\\0' x >&2", std::string(24576, 'x'), true},
        // "я" is two bytes; the limit cuts the last one in half.
        {"head -c 24575 /dev/zero | tr '\\0' x; printf 'я'", std::string(24575, 'x') + "\xEF\xBF\xBD", true},
    };
    for (const auto& [script, output, truncated] : cases) {
        plant(script);
        auto result = check();
        ASSERT_TRUE(result) << script;
        EXPECT_EQ(result->output, output) << script;
        EXPECT_EQ(result->truncated, truncated) << script;
    }
}

TEST_F(FakeSsh, AClientWithMoreToSayStillEndsAndItsCodeIsAnswered) {
    // 1 MiB on each stream: read and dropped past the limit, so the client is not stuck on a
    // full pipe until the deadline.
    plant("head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 7");
    auto result = check();
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->status, 7);
    EXPECT_TRUE(result->truncated);
    EXPECT_EQ(result->output, std::string(24576, 'o') + "\n" + std::string(24576, 'e'));
}

TEST_F(FakeSsh, TimeLimitKillsTheClientAndSignalsGiveNoStatus) {
    const fs::path pid = temp_ / "pid";
    plant("echo $$ > '" + pid.string() + "'; printf 'partial'; exec sleep 60");
    EXPECT_EQ(check(SshStatusCheck{}, {.time = std::chrono::milliseconds(300)}).error().text, kCheckTimedOut);
    const std::string leader = slurp(pid);
    ASSERT_FALSE(leader.empty());
    EXPECT_FALSE(fs::exists("/proc/" + leader.substr(0, leader.size() - 1) + "/cmdline")) << "killed and reaped";
    EXPECT_EQ(children_.size(), 0u);

    plant("printf 'bye'; kill -9 $$");
    auto result = check();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, std::nullopt);
    EXPECT_EQ(result->output, "bye");
}

TEST_F(FakeSsh, CommandsDecodeTheCheckAndWriteTheResultInOrder) {
    plant("printf 'active\\n'; exit 0");
    EXPECT_EQ(command("inspect_ssh", {{"host", "db"}, {"check", {{"kind", "service"}, {"name", "nginx"}}}}),
              R"({"status":0,"output":"active\n","truncated":false})");
    EXPECT_EQ(command("inspect_ssh", {{"host", "db"}, {"check", {{"kind", "status"}}}}),
              R"({"status":0,"output":"active\n","truncated":false})");
    EXPECT_EQ(command("ssh_available", Json::object()), "true");
    struct Case {
        Json check;
        std::string error;
    } refused[] = {
        {{{"kind", "reboot"}}, "unknown variant `reboot`, expected `status` or `service`"},
        {{{"kind", "service"}, {"name", "x"}, {"unit", "y"}}, "unknown field `unit`, expected `name`"},
        {{{"kind", "service"}}, "missing field `name`"},
        {{{"name", "x"}}, "missing field `kind`"},
        {"status", "invalid type: string \"status\", expected internally tagged enum SshCheck"},
    };
    for (const auto& [check, error] : refused)
        EXPECT_EQ(command("inspect_ssh", {{"host", "db"}, {"check", check}}),
                  "error: command inspect_ssh invalid type for key check: " + error)
            << check.dump();
    EXPECT_EQ(command("inspect_ssh", {{"check", {{"kind", "status"}}}}),
              "error: command inspect_ssh missing required key host");
}

TEST(SshServiceCheckRecord, IsReadWithItsOneKeyOnly) {
    auto read_text = [](std::string_view text) {
        auto value = core::json::read<SshServiceCheck>(text);
        return value ? core::json::compact(*value) : value.error().text;
    };
    EXPECT_EQ(read_text(R"({"name":"nginx","unit":"x"})"), "unknown field `unit`, expected `name` at line 1 column 22");
    EXPECT_EQ(read_text(R"({"name":"nginx"})"), R"({"name":"nginx"})");
}

}  // namespace
}  // namespace orvane::desktop::system
