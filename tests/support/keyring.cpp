/*
 * Starts a private D-Bus session with a keyring on it, or adopts one that a parent process
 * started. The constructor writes the bus config, launches the session, reads the bus address from
 * its output and polls until the keyring answers. The folder and bus address are the shared state:
 * environment() turns them into variables for each child process, and use_in_this_process() passes
 * them on through this process's own environment.
 */
#include "support/keyring.hpp"
#include "support/peer_life.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kSupport = ORVANE_SOURCE_DIR "/tests/support";

// Set by use_in_this_process: the folder and bus of the keyring that child processes adopt.
constexpr const char* kAdoptVariable = "ORVANE_KEYRING_SESSION";

}  // namespace

KeyringSession::KeyringSession() : owned_folder_(std::in_place, "orvane-keyring-") {
    folder_ = owned_folder_->path();
    std::error_code error;
    std::filesystem::create_directories(folder_ / "home", error);
    std::filesystem::create_directory(folder_ / "run", error);
    std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all, error);
    std::ifstream template_file(kSupport / "keyring_bus.conf");
    std::string config((std::istreambuf_iterator<char>(template_file)), {});
    // Only the first placeholder is replaced, so the template can name the folder once.
    if (const auto at = config.find("@DIR@"); at != std::string::npos)
        config.replace(at, 5, folder_.string());
    // The temporary stream closes at the end of this statement, so the config is complete on disk
    // before the bus reads it.
    std::ofstream(folder_ / "bus.conf") << config;

    platform::Command command{.program = "/usr/bin/dbus-run-session", .timeout = kPeerLife};
    command.args = {"--config-file=" + (folder_ / "bus.conf").string(), "--", "/bin/sh",
                    (kSupport / "keyring_daemon.sh").string()};
    command.env = environment();
    // No bus address is known yet, so environment() still carries the inherited one; without this
    // removal the new session would start with the user's own bus in its environment.
    command.env.remove("DBUS_SESSION_BUS_ADDRESS");
    command.env.remove("DISPLAY");
    command.env.set("KEYRING_PASSWORD", "orvane-test-keyring");
    command.err = platform::Output::discard;
    auto child = platform::Child::start(command);
    if (!child) {
        ADD_FAILURE() << "cannot start dbus-run-session: " << child.error().text;
        return;
    }
    child_.emplace(std::move(*child));
    auto address = child_->read_line(10s);
    if (!address || address->empty()) {
        ADD_FAILURE() << "the keyring's bus did not report its address";
        return;
    }
    bus_address_ = *address;
    if (!wait_until_ready()) {
        ADD_FAILURE() << "the keyring did not become ready";
        // The child is still held here, so clearing the address is what makes ok() false.
        bus_address_.clear();
    }
}

// The child is stopped in the body, before the members are destroyed and the folder under it is
// removed.
KeyringSession::~KeyringSession() {
    if (adopted_)
        return;  // the starting process ends it
    if (child_)
        (void)child_->stop(5s);  // the whole process group: bus, shell, keyring
}

platform::Environment KeyringSession::environment() const {
    auto env = platform::Environment::inherit();
    env.set("HOME", (folder_ / "home").string());
    env.set("XDG_DATA_HOME", (folder_ / "home/.local/share").string());
    env.set("XDG_CONFIG_HOME", (folder_ / "home/.config").string());
    env.set("XDG_CACHE_HOME", (folder_ / "home/.cache").string());
    env.set("XDG_RUNTIME_DIR", (folder_ / "run").string());
    if (!bus_address_.empty())
        env.set("DBUS_SESSION_BUS_ADDRESS", bus_address_);
    return env;
}

// The adopted value is the folder, a newline and the bus address, which shared_keyring() splits
// again in a child process. After a failed start the address is empty, so an adopting process sees
// ok() false too.
void KeyringSession::use_in_this_process() const {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
    ::setenv(kAdoptVariable, (folder_.string() + "\n" + bus_address_).c_str(), 1);
}

// Neither owned_folder_ nor child_ is set, so this object removes no folder and ends no process.
KeyringSession::KeyringSession(std::filesystem::path folder, std::string bus_address)
    : folder_(std::move(folder)), bus_address_(std::move(bus_address)), adopted_(true) {}

// Ready when the Secret Service answers with a default collection (the login keyring that
// --unlock created). The bus activates nothing, so asking early just fails.
bool KeyringSession::wait_until_ready() const {
    platform::Command ask{.timeout = 5s};
    ask.program = "/usr/bin/dbus-send";
    ask.args = {"--session",
                "--print-reply",
                "--dest=org.freedesktop.secrets",
                "/org/freedesktop/secrets",
                "org.freedesktop.Secret.Service.ReadAlias",
                "string:default"};
    ask.env = environment();
    // The deadline is checked only between attempts, so one begun just before it can add its own 5
    // seconds to the 15.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto reply = platform::run_process(ask);
        // A reply alone is not enough: ReadAlias succeeds with the path "/" when no default
        // collection exists, so the collection path must appear in the output.
        if (reply && reply->exit.success() &&
            reply->out.bytes.find("/org/freedesktop/secrets/collection/") != std::string::npos)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

Result<platform::ProcessResult> KeyringSession::secret_tool(const std::vector<std::string>& args,
                                                            std::optional<std::string_view> input) const {
    platform::Command command{.program = "/usr/bin/secret-tool", .timeout = 10s};
    command.args = args;
    command.env = environment();
    command.input = input;
    return platform::run_process(command);
}

void KeyringSession::clear(std::string_view service, std::string_view user) const {
    // secret-tool answers 1 when there was nothing to clear.
    auto cleared = secret_tool({"clear", "service", std::string(service), "user", std::string(user)});
    // A process that ended without an exit code counts as 2 and fails, while 0 and 1 pass.
    if (!cleared || cleared->exit.code.value_or(2) > 1)
        ADD_FAILURE() << "secret-tool clear failed";
}

KeyringSession& shared_keyring() {
    // The static reference is initialised once, so later calls skip the environment lookup and
    // return the same session.
    static KeyringSession& session = []() -> KeyringSession& {
        // A process started by a test that already has a keyring uses that one.
        if (const char* adopted = std::getenv(kAdoptVariable)) {
            const std::string_view value(adopted);
            const auto cut = value.find('\n');
            // For example "/tmp/k\nunix:path=/tmp/k/bus" gives the folder "/tmp/k" and the rest as
            // the address. A value without a newline is ignored and a new keyring is started.
            if (cut != std::string_view::npos)
                return *new KeyringSession(std::string(value.substr(0, cut)), std::string(value.substr(cut + 1)));
        }
        // Being static, this session is destroyed at normal process exit, which stops its bus and
        // keyring.
        static KeyringSession started;
        started.use_in_this_process();
        return started;
    }();
    return session;
}

}  // namespace orvane::test
