// The scripted fake daemon (tests/support/fake_daemon.py) for GoogleTest, and a private
// socket folder that tests point XDG_RUNTIME_DIR at. The script vocabulary is documented at
// the top of fake_daemon.py.
//
//     orvane::test::RuntimeDir runtime;             // XDG_RUNTIME_DIR for this scope
//     orvane::test::FakeDaemon daemon(runtime.socket(), {{{"frame", {{"type", "ready"}}}}});
//     EXPECT_TRUE(*orvane::daemon::ping_daemon());
//     EXPECT_EQ(daemon.next_request(), R"({"type":"ping"})");
#pragma once
#include "platform/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "support/unprivileged.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// A 0700 temporary folder set as XDG_RUNTIME_DIR while the object lives.
class RuntimeDir {
public:
    RuntimeDir();
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return folder_ / name; }
    // Where the current user's daemon socket lives in it.
    std::filesystem::path socket() const;

private:
    TempFolder folder_;
    ScopedEnv env_;
};

class FakeDaemon {
public:
    // Starts the fake daemon on `socket`; `wrapper` goes before the interpreter (setpriv ...),
    // and then the script runs from a copy every user can read, from the root folder.
    // A failure is reported to GoogleTest and leaves `ok()` false.
    FakeDaemon(const std::filesystem::path& socket, const nlohmann::json& script,
               std::vector<std::string> wrapper = {});
    bool ok() const { return child_.has_value(); }
    // The payload of the next request it read.
    std::string next_request();
    // Ends it; the socket file stays behind, as a crashed daemon's would.
    void stop();

private:
    std::optional<SharedCopy> script_;
    std::optional<platform::Child> child_;
};

}  // namespace orvane::test
