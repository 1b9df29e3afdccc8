// What every command body may use: the shared state, the runtime, the windows, the native
// dialogs and opener, a monotonic clock, the children it starts and the system pointer.
// The program fills it once; tests fill it with the host's recording fakes.
#pragma once
#include "desktop/host/dialogs.hpp"
#include "desktop/host/pointer_input.hpp"
#include "desktop/host/runtime.hpp"
#include "desktop/host/window_host.hpp"
#include "desktop/src/shell/children.hpp"
#include "desktop/src/shell/local.hpp"

#include <chrono>
#include <functional>

namespace orvane::desktop::commands {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct CommandContext {
    shell::Local& local;
    host::Runtime& runtime;
    host::WindowHost& windows;
    host::Dialogs& dialogs;
    host::Opener& opener;
    shell::ChildRegistry& children;
    host::PointerInput& pointer;
    MonotonicClock now = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace orvane::desktop::commands
