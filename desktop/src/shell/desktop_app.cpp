/*
 * Assembles the desktop program and ties its life to the window host. build makes the context,
 * then the runtime and the application, and last the command handler, which is given references to
 * them; run enters the application, whose hooks call back into setup and leave. setup creates the
 * main window, and its load hook starts the automation socket when one is configured.
 */
#include "desktop/src/shell/desktop_app.hpp"

#include "desktop/src/shell/automation.hpp"
#include "desktop/src/shell/start_up.hpp"
#include "platform/leftovers.hpp"
#include "platform/thread_stack.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace orvane::desktop::shell {

Result<std::unique_ptr<DesktopApp>> DesktopApp::build(DesktopOptions options) {
    std::unique_ptr<DesktopApp> desktop(new DesktopApp());
    desktop->options_ = std::move(options);
    auto built = platform::run_with_stack(kContextStackBytes, [&] { desktop->context_ = build_app_context(); });
    // Two failures are told apart: no thread could be made for the work, or the work itself failed
    // on that thread.
    if (!built)
        return fail("unable to create thread with 8MiB stack");
    if (built->failure)
        return std::unexpected(Error{context_failure_notice(built->failure), 0, kStartFailureStatus});

    desktop->runtime_ = std::make_unique<host::Runtime>(host::RuntimeOptions{.blocking_threads = kBlockingThreads});
    host::AppOptions app;
    app.app_id = desktop->context_.identifier;
    app.assets = desktop->context_.assets;
    app.content_security_policy = desktop->context_.content_security_policy;
    app.dialogs = desktop->options_.dialogs;
    app.opener = desktop->options_.opener;
    app.disable_sandbox = desktop->options_.disable_sandbox;
    // The hooks hold a raw pointer, which stays valid when the unique_ptr is returned, as the
    // object itself does not move.
    app.setup = [raw = desktop.get()](host::Application& application) { return raw->setup(application); };
    app.end_now = [raw = desktop.get()] { raw->leave(0); };
    desktop->app_ = std::make_unique<host::Application>(std::move(app));

    auto handler = desktop->options_.make_handler(
        Services{*desktop->local_, *desktop->runtime_, *desktop->app_, desktop->children_});
    if (!handler)
        return std::unexpected(handler.error());
    desktop->app_->set_command_handler(std::move(*handler));
    return desktop;
}

DesktopApp::~DesktopApp() {
    // The automation server refers to the application's windows, so its thread is joined while
    // app_ still exists.
    automation_.reset();
    runtime_.reset();  // joins the command threads before the state they use goes
}

Result<void> DesktopApp::run() { return app_->run(); }

void DesktopApp::leave(int status) {
    // Children are killed before the leftovers are removed, since a running one could still be
    // writing them. _Exit runs no destructors and need not flush stdio, hence the explicit fflush.
    children_.kill_all();
    platform::remove_leftovers();
    std::fflush(nullptr);
    std::_Exit(status);
}

Result<void> DesktopApp::setup(host::Application& app) {
    if (context_.windows.empty())
        return fail("The application configuration has no window");
    // A copy takes the load hook; the context keeps its own entry unchanged.
    host::WindowConfig main = context_.windows.front();
    main.on_page_loaded = [this] { page_loaded(); };
    if (auto created = app.create_window(main); !created)
        return created;
    if (options_.start_daemon) {
        try {
            // The detached thread works on its own copy of the callable, so it does not depend on
            // options_.
            std::thread(options_.start_daemon).detach();
        } catch (const std::system_error& error) {
            return fail(std::string("The daemon starter thread cannot be created: ") + error.what());
        }
    }
    return {};
}

void DesktopApp::page_loaded() {
    const std::string& label = context_.windows.front().label;
    // The socket is opened on the first load and kept over reloads. If opening fails, the program
    // goes on and the next load tries again.
    if (options_.automation_socket && !automation_) {
        auto server = AutomationServer::start(*options_.automation_socket, *app_, label);
        if (server)
            automation_ = std::move(*server);
        else
            std::fprintf(stderr, "automation socket: %s\n", server.error().text.c_str());
    }
    if (automation_)
        automation_->page_loaded();
    if (options_.on_main_loaded)
        options_.on_main_loaded(*app_);
}

}  // namespace orvane::desktop::shell
