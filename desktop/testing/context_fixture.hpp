// A command context over the host's recording fakes, and a way to call commands through the
// dispatcher as the page would and wait for the answer. For the command modules' own tests.
#pragma once
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/testing/fakes.hpp"
#include "desktop/testing/pointer_fake.hpp"

#include <chrono>
#include <optional>

namespace orvane::desktop::commands::fake {

struct ContextFixture {
    shell::Local local;
    host::fake::FakeWindowHost windows;
    host::fake::FakeDialogs dialogs;
    host::fake::RecordingOpener opener;
    shell::ChildRegistry children;
    host::fake::FakePointerInput pointer;
    host::Runtime runtime{{.async_threads = 2, .blocking_threads = 4}};  // joined first
    CommandContext context{local, runtime, windows, dialogs, opener, children, pointer};

    // Calls `name` through a dispatcher over `rows` and waits for its answer. None when the
    // dispatcher left the call unhandled; a call answered twice fails the test's check of
    // `replies` (see FakeCall).
    struct Outcome {
        bool handled = false;
        host::fake::FakeCall call;
        std::optional<host::fake::Reply> reply() const { return call.log->only(); }
    };
    Outcome invoke(const CommandRows& rows, std::string name, host::Json args = host::Json::object(),
                   std::string window = "main", std::chrono::seconds patience = std::chrono::seconds(20));
};

}  // namespace orvane::desktop::commands::fake
