// The desktop role assembled: the application context (built on a thread with an 8 MiB stack),
// the shared state, the runtime where commands run, the host application with its dialogs,
// opener and command handler, and the setup that opens the main window from the context's
// window entry and starts the daemon starter.
#pragma once
#include "desktop/host/application.hpp"
#include "desktop/host/runtime.hpp"
#include "desktop/src/shell/app_context.hpp"
#include "desktop/src/shell/children.hpp"
#include "desktop/src/shell/local.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace orvane::desktop::shell {

inline constexpr std::size_t kContextStackBytes = 8u << 20;
// Dialogs and chat calls wait on the blocking pool, so it is wide.
inline constexpr unsigned kBlockingThreads = 32;

// What the command handler is made from.
struct Services {
    Local& local;
    host::Runtime& runtime;
    host::Application& app;
    ChildRegistry& children;
};
using HandlerFactory = std::function<Result<host::CommandHandler>(Services services)>;

struct DesktopOptions {
    HandlerFactory make_handler;
    std::function<void()> start_daemon;      // the daemon starter's body; none starts nothing
    std::shared_ptr<host::Dialogs> dialogs;  // none: the native dialogs
    std::shared_ptr<host::Opener> opener;    // none: the system's handler
    bool disable_sandbox = false;            // tests run as root only
    // Test builds: where the automation socket listens once the main page has loaded.
    std::optional<std::filesystem::path> automation_socket;
    // Runs on the window thread each time the main page has finished loading.
    std::function<void(host::Application&)> on_main_loaded;
};

class DesktopApp {
public:
    // Everything but the loop. An error is "cannot be built": the caller reports it. One that
    // carries an exit status is a whole notice of its own (the context thread ended by a
    // fatal error), written as it stands.
    static Result<std::unique_ptr<DesktopApp>> build(DesktopOptions options);
    ~DesktopApp();

    // Runs the window loop until the main window closes or the session ends.
    Result<void> run();
    // The exit path: ends every child that commands started, removes what unfinished saves
    // and installs keep on disk, and ends the process with `status` without waiting for the
    // jobs still running. Also taken when the session ends while a modal dialog holds the
    // window loop.
    [[noreturn]] void leave(int status);

    host::Application& application() { return *app_; }
    host::Runtime& runtime() { return *runtime_; }
    Local& local() { return *local_; }
    ChildRegistry& children() { return children_; }
    const AppContext& context() const { return context_; }

private:
    DesktopApp() = default;
    Result<void> setup(host::Application& app);
    void page_loaded();

    DesktopOptions options_;
    AppContext context_;
    std::unique_ptr<Local> local_ = std::make_unique<Local>();
    ChildRegistry children_;
    std::unique_ptr<host::Runtime> runtime_;
    std::unique_ptr<host::Application> app_;
    std::shared_ptr<class AutomationServer> automation_;
};

}  // namespace orvane::desktop::shell
