/*
 * Checks the client's side of the socket protocol against scripted fake daemons: where the socket
 * lives, how a missing daemon differs from a failing one, and which replies a ping accepts. Each
 * test makes its own runtime folder first, since both the client and the fake daemon take the
 * socket path from it.
 */
#include "daemon/client.hpp"

#include "support/fake_daemon.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvane::daemon {
namespace {

using nlohmann::json;
using test::FakeDaemon;
using test::RuntimeDir;

const json kReady = {{"frame", {{"type", "ready"}}}};

TEST(DaemonClient, SocketLivesInThePrivateRuntimeFolder) {
    RuntimeDir runtime;
    EXPECT_EQ(daemon_pipe_name(), "orvane-daemon-" + platform::current_user_sid());
    EXPECT_EQ(daemon_socket_path(false).value(), runtime.socket());
    // A runtime folder others may enter is not used.
    std::filesystem::permissions(runtime.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    // An error, no folder at all, or a folder somewhere else would each do; only the opened-up
    // folder itself is ruled out.
    auto elsewhere = daemon_socket_path(false);
    EXPECT_TRUE(!elsewhere || !*elsewhere || (*elsewhere)->parent_path() != runtime.path());
}

TEST(DaemonClient, NoDaemonIsFalseNotAnError) {
    RuntimeDir runtime;
    EXPECT_EQ(ping_daemon(), false);  // no socket file
    FakeDaemon gone(runtime.socket(), json::array({kReady}));
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(ping_daemon(), true);
    (void)gone.next_request();
    // Stopping leaves the socket file behind, so the last ping meets an existing path with no
    // listener, unlike the first one, which found no file.
    gone.stop();
    ASSERT_TRUE(std::filesystem::exists(runtime.socket()));
    EXPECT_EQ(ping_daemon(), false);  // a stale socket refuses the connection
}

// The boundary cases: 0x200001 is 2,097,153, one byte above the limit. "Body cut short" announces
// 15 bytes, but eight base64 characters carry at most 6, so the payload read hits the end of data.
// In "ready then more" the second frame is simply left unread.
TEST(DaemonClient, PingReadsExactlyOneFrame) {
    struct Case {
        const char* name;
        json script;
        Result<bool> expected;
    } cases[] = {
        {"ready", json::array({kReady}), true},
        {"ready then more", json::array({kReady, kReady}), true},
        {"error frame", json::array({{{"frame", {{"type", "error"}, {"value", "нет"}}}}}), false},
        {"delta frame", json::array({{{"frame", {{"type", "delta"}, {"value", "x"}}}}}), false},
        {"line feed after the value", json::array({{{"payload", "{\"type\":\"ready\"}\n"}}}), true},
        {"length 0", json::array({{{"length", 0}}}), fail(std::string(kBadLength))},
        {"length above 2 MiB", json::array({{{"length", 0x200001}}}), fail(std::string(kBadLength))},
        {"closed before the reply", json::array(), fail(std::string(platform::kEndOfData))},
        {"body cut short", json::array({{{"length", 15}}, {{"raw_b64", "eyJ0eXBl"}}}),
         fail(std::string(platform::kEndOfData))},
    };
    for (auto& c : cases) {
        RuntimeDir runtime;
        FakeDaemon daemon(runtime.socket(), c.script);
        ASSERT_TRUE(daemon.ok());
        auto pinged = ping_daemon();
        // A well-formed frame other than `ready` yields the value false, whereas broken framing
        // yields an error, so the two kinds are compared differently.
        if (c.expected)
            EXPECT_EQ(pinged, c.expected) << c.name << ": " << (pinged ? "" : pinged.error().text);
        else
            EXPECT_EQ(pinged.error().text, c.expected.error().text) << c.name;
        // Holds for the failing cases too, because the ping is written before any reply is read.
        EXPECT_EQ(daemon.next_request(), R"({"type":"ping"})") << c.name;
    }
}

TEST(DaemonClient, PingRefusesTrailingBytesAndBadFrames) {
    for (const char* payload : {"{\"type\":\"ready\"}x", "{\"type\":\"readY\"}", "[1"}) {
        RuntimeDir runtime;
        FakeDaemon daemon(runtime.socket(), json::array({{{"payload", payload}}}));
        ASSERT_TRUE(daemon.ok());
        // Tests for an error, not for the answer false: a `Result` holding false still converts to
        // true and would fail here.
        EXPECT_FALSE(ping_daemon()) << payload;
    }
}

TEST(DaemonClient, SilentDaemonFailsAtTheReplyLimit) {
    RuntimeDir runtime;
    FakeDaemon daemon(runtime.socket(), json::array({{{"sleep", 30}}}));
    ASSERT_TRUE(daemon.ok());
    // Only the ping limit is shortened; `ask_frame` keeps its default.
    auto pinged = ping_daemon({.ping_reply = std::chrono::milliseconds(200)});
    EXPECT_EQ(pinged.error().text, platform::kPeerSilent);
}

// A listener of another account that got the socket's name is refused, not talked to.
TEST(DaemonClient, RefusesADaemonOfAnotherUser) {
    // This is the SID of uid 0; only root can start the peer under another account.
    if (platform::current_user_sid() != "S-1-22-1-0")
        GTEST_SKIP() << "needs root to run a peer as nobody";
    RuntimeDir runtime;
    test::TempFolder open_folder("orvane-nobody-");
    // The other account needs a folder it can create its socket in, which the private runtime
    // folder is not.
    std::filesystem::permissions(open_folder.path(), std::filesystem::perms::all);
    FakeDaemon intruder(open_folder / "sock", json::array({kReady}),
                        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    ASSERT_TRUE(intruder.ok());
    // Renaming moves only the name; the listener stays bound to the same socket, so the client
    // finds it at the expected path.
    std::filesystem::rename(open_folder / "sock", runtime.socket());
    EXPECT_EQ(ping_daemon().error().text, platform::kPeerOtherUser);
    // The refusal comes from connecting itself, so no request is written to such a peer.
    auto connected = connect_daemon();
    EXPECT_EQ(connected.error().text, platform::kPeerOtherUser);
}

}  // namespace
}  // namespace orvane::daemon
