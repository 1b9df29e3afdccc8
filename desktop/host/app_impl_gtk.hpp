// Internals of the host shared by its GTK files; nothing outside desktop/host includes this.
//
// WebKitGTK notes:
// - Every GTK and WebKit call happens on the loop thread; other threads reach it through
//   WindowThread. Signal handlers get the WebWindow as user data; it lives until its GTK
//   window is destroyed, which also ends every signal of its view.
// - Only the main view has the bridge: a user content manager of its own with a
//   script-message handler with reply and the bridge script, injected only into the top frame
//   of embedded pages. The handler admits a message only while the view's committed page is
//   embedded and the message carries the view's token, which pages of any other origin never
//   see; so a page reached by any other means cannot call commands.
// - Each committed page load starts a new generation of the view: channels opened by calls of
//   an earlier page are closed, so their senders learn that the page side is gone.
// - Preview windows have an ephemeral web context each (a private session whose cookies and
//   storage die with the window, with a memory limit for its web processes) and no bridge.
// - No view prints: WebKit's own print() handler runs the toolkit's print dialog in a nested
//   loop and holds the page's web process until someone answers it.
#pragma once
#include "application.hpp"
#include "channel_queue.hpp"
#include <map>
#include <optional>
#include <webkit2/webkit2.h>

namespace orvane::desktop::host {

class BridgeChannel;

struct WebWindow {
    Application::Impl* app = nullptr;
    std::string label;
    std::string title;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* own_context = nullptr;  // previews only
    bool bridge = false;
    bool preview = false;
    std::string token;
    std::uint64_t generation = 0;
    bool page_embedded = false;  // the committed page is one of the embedded assets
    NavigationFilter filter;
    bool hand_out_links = true;  // http, https, mailto and tel go to the system's handler
    std::function<void()> on_page_loaded;
    std::function<void(std::string_view)> on_download;
    std::map<std::uint64_t, std::weak_ptr<BridgeChannel>> channels;
    // The address of a load into a process that still answered, until a page of it is
    // committed or the process is ended for it.
    std::optional<std::string> awaited_load;

    WebKitWebContext* context() const;
    void close_channels();
    bool hands_out(std::string_view uri) const;
};

struct Application::Impl {
    AppOptions options;
    std::shared_ptr<WindowThread> thread = std::make_shared<WindowThread>();
    WebKitWebContext* context = nullptr;                                     // embedded pages
    std::map<std::string, std::shared_ptr<WebWindow>, std::less<>> windows;  // loop thread only
    std::shared_ptr<Dialogs> native_dialogs;
    std::shared_ptr<PointerInput> pointer;
    bool running = false;

    WebWindow* find(std::string_view label);
    Result<WebWindow*> expect(std::string_view label);
    Result<void> create_window(const WindowConfig& config);
    Result<void> open_preview(const PreviewConfig& config);
    void forget(WebWindow* window);
    void ensure_context();
    void hand_to_system(std::string_view uri);
};

// An ordered channel to one page of a bridged view.
class BridgeChannel : public Channel, public std::enable_shared_from_this<BridgeChannel> {
public:
    BridgeChannel(std::shared_ptr<WindowThread> thread, std::weak_ptr<WebWindow> window, std::uint64_t id,
                  std::uint64_t generation);
    Result<void> send_json_text(std::string json_text) override;
    bool closed() const override { return queue_.closed(); }
    void close() { queue_.close(); }
    std::uint64_t id() const { return id_; }

private:
    void flush();  // loop thread
    std::shared_ptr<WindowThread> thread_;
    std::weak_ptr<WebWindow> window_;
    std::uint64_t id_;
    std::uint64_t generation_;
    ChannelQueue queue_;
};

// View plumbing (web_view_gtk.cpp).
void connect_view_signals(WebWindow& window);
void install_bridge(WebWindow& window, WebKitUserContentManager* manager);
void register_page_scheme(Application::Impl& app, WebKitWebContext* context);
void evaluate_in(WebKitWebView* view, const std::string& script, ScriptAnswer done);
// In the named world (empty: the page's own); the answer tells a failed script from a view
// that went away.
void evaluate_in_world(WebWindow& window, const std::string& script, const std::string& world, WorldScriptAnswer done);
void call_async_in(WebKitWebView* view, const std::string& body, ScriptAnswer done);
void read_cookies(WebKitWebContext* context, const std::string& uri, CookieAnswer done);
// Loads `uri`, first ending a web process that no longer answers (pages that hold it); a
// process is ended at most once for one load.
void load_address(WebWindow& window, const std::string& uri);
// An ephemeral context whose web processes end when they hold more than `memory_limit_mb`.
WebKitWebContext* new_preview_context(std::uint32_t memory_limit_mb);

}  // namespace orvane::desktop::host
