// The desktop host: the GTK loop on the thread that calls `run`, windows on WebKitGTK, the
// page bridge of the main view, the embedded assets and the native services. One instance
// per process at a time.
#pragma once
#include "assets.hpp"
#include "dialogs.hpp"
#include "invocation.hpp"
#include "pointer_input.hpp"
#include "window_host.hpp"
#include "window_thread.hpp"
#include <memory>
#include <span>
#include <string>

namespace orvane::desktop::host {

struct AppOptions {
    std::string app_id;                   // the GApplication-style identifier, also the program class
    std::span<const Asset> assets;        // served as orvane://app/...
    std::string content_security_policy;  // sent with every asset
    std::string main_label = "main";      // the only window whose page gets the bridge
    CommandHandler handler;               // receives the main page's calls (loop thread)
    // Native services; unset means the GTK dialogs and the GIO opener.
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Opener> opener;
    // Runs on the loop thread once the loop is ready and before any window exists. An error
    // ends `run` with that error.
    std::function<Result<void>(class Application&)> setup;
    // Tests and the demo only: run WebKit's web processes without their sandbox.
    bool disable_sandbox = false;
    // Called on the loop thread when the end of the session (SIGTERM, SIGHUP) or Ctrl+C comes
    // while a nested loop holds that thread (a modal dialog of GTK or of the engine), so that
    // `run` could not return until someone answered it: the program's exit path, which does
    // not return. Unset: the loop is only asked to end.
    std::function<void()> end_now;
};

class Application : public WindowHost {
public:
    explicit Application(AppOptions options);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the loop on the calling thread until `quit` or until the main window is gone.
    Result<void> run();
    void quit();  // from any thread

    // Replaces the command handler; call before `run`.
    void set_command_handler(CommandHandler handler);

    std::shared_ptr<WindowThread> thread() const;
    Dialogs& dialogs();  // the configured service
    Opener& opener();
    Dialogs& native_dialogs();      // the GTK dialogs, whatever is configured
    PointerInput& pointer_input();  // the system pointer (X11)

    Result<void> create_window(const WindowConfig& config) override;
    Result<void> open_preview(const PreviewConfig& config) override;
    bool has_window(std::string_view label) override;
    Result<void> focus(std::string_view label) override;
    Result<bool> is_visible(std::string_view label) override;
    Result<bool> is_focused(std::string_view label) override;
    Result<void> close(std::string_view label) override;
    void destroy(std::string_view label) override;
    Result<void> navigate(std::string_view label, std::string_view uri) override;
    Result<void> reload(std::string_view label) override;
    Result<void> go_back(std::string_view label) override;
    Result<void> go_forward(std::string_view label) override;
    Result<std::string> current_uri(std::string_view label) override;
    void evaluate_script(std::string_view label, std::string script, std::string world,
                         WorldScriptAnswer done) override;
    void call_async_function(std::string_view label, std::string body, ScriptAnswer done) override;
    void cookies(std::string_view label, std::string uri, CookieAnswer done) override;
    Result<void> emit(std::string_view label, std::string_view event, const Json& payload) override;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::desktop::host
