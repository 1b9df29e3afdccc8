/*
 * Runs the GTK loop and keeps the table of windows it drives. Public methods hand their work to
 * WindowThread, either waiting for the result with call or leaving it queued with post, and the
 * work then looks the window up by label on the loop thread. A window enters the table once its
 * view and toplevel are built, and leaves it through the toplevel's destroy signal, which also
 * closes its channels. Running means attaching the thread, calling setup, looping, stopping the
 * thread and destroying the windows that are left, in that order.
 */
#include "app_impl_gtk.hpp"
#include "core/random.hpp"
#include "dialogs_gtk.hpp"
#include "pointer_input_x11.hpp"
#include <csignal>
#include <cstdlib>
#include <glib-unix.h>
#include <optional>

namespace orvane::desktop::host {
namespace {

// The size given to the channel queue for each batch, 1048576 bytes; flush evaluates one script
// per batch.
constexpr std::size_t kMaxBatchBytes = 1u << 20;
constexpr std::size_t kTokenLength = 32;

std::string no_window(std::string_view label) { return "No window labelled " + std::string(label); }

// The table may hold the last reference to the window, so nothing may touch it after forget
// returns.
void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    window->app->forget(window);
}

// Needs window.view to exist already. The container takes over the view's floating reference, so
// destroying the toplevel takes the view with it.
GtkWidget* new_toplevel(WebWindow& window, int width, int height, int min_width, int min_height) {
    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(toplevel), window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(toplevel), width, height);
    // One positive minimum is enough to set the hint: 400 by 0 limits the width alone. Previews
    // pass 0 for both and get no hint.
    if (min_width > 0 || min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = min_width;
        geometry.min_height = min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(toplevel), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(window.view));
    g_signal_connect(toplevel, "destroy", G_CALLBACK(on_window_destroyed), &window);
    return toplevel;
}

// Gives the toplevel the icon decoded from PNG bytes; bytes that do not decode leave the
// toolkit's default.
void set_icon(GtkWidget* toplevel, std::span<const unsigned char> png) {
    if (png.empty())
        return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader)
        return;
    // Closing finishes the decoding, so the pixbuf is fetched only after both calls succeed. The
    // loader owns it, and the window takes its own reference before the loader is released.
    if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader))
            gtk_window_set_icon(GTK_WINDOW(toplevel), icon);
    } else {
        // A loader has to be closed before its last reference goes, after a failed write too.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

}  // namespace

// --- channels --------------------------------------------------------------------------------

BridgeChannel::BridgeChannel(std::shared_ptr<WindowThread> thread, std::weak_ptr<WebWindow> window, std::uint64_t id,
                             std::uint64_t generation)
    : thread_(std::move(thread)), window_(std::move(window)), id_(id), generation_(generation) {}

// Posts a flush only when push answers true; otherwise the text waits for the flush already due,
// so a burst does not post one task per text. The task's shared pointer keeps the channel alive
// until it has run. If the post is refused the queue is closed, and the sender learns of it
// through closed(), not through this call's result.
Result<void> BridgeChannel::send_json_text(std::string json_text) {
    auto first = queue_.push(std::move(json_text));
    if (!first)
        return std::unexpected(first.error());
    if (*first && !thread_->post([self = shared_from_this()] { self->flush(); }))
        queue_.close();
    return {};
}

void BridgeChannel::flush() {
    auto window = window_.lock();
    // Text meant for one page must not reach its successor: a channel made in generation 3 closes
    // itself once the view is at generation 4.
    if (!window || !window->view || window->generation != generation_) {
        queue_.close();
        return;
    }
    while (auto batch = queue_.take(kMaxBatchBytes)) {
        // The answer arrives later, and a weak reference keeps a pending evaluation from holding
        // the channel alive.
        std::weak_ptr<BridgeChannel> weak = weak_from_this();
        evaluate_in(window->view, deliver_script(id_, batch->first_seq, batch->texts),
                    [weak](Result<std::string> known) {
                        // Anything but the text "true" counts as gone, whether the evaluation
                        // failed or the page gave another answer.
                        if (known && *known == "true")
                            return;
                        if (auto self = weak.lock())
                            self->close();  // the page no longer has it
                    });
    }
}

// The entries are weak, so channels already released are skipped; a sender still holding one sees
// closed() turn true.
void WebWindow::close_channels() {
    for (auto& [id, weak] : channels)
        if (auto channel = weak.lock())
            channel->close();
    channels.clear();
}

WebKitWebContext* WebWindow::context() const { return own_context ? own_context : app->context; }

// --- the loop thread's side ------------------------------------------------------------------

WebWindow* Application::Impl::find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
}

// Also fails for a window whose view has been cleared, so callers may use the view of a successful
// result without a null check.
Result<WebWindow*> Application::Impl::expect(std::string_view label) {
    if (WebWindow* window = find(label); window && window->view)
        return window;
    return fail(no_window(label));
}

// Runs for each ordinary window but makes the context once; the destructor releases it. The page
// scheme is registered before a view exists that could load an embedded page from it.
void Application::Impl::ensure_context() {
    if (context)
        return;
    context = webkit_web_context_new_ephemeral();
    register_page_scheme(*this, context);
}

// Each failing exit comes before the view is made, so a failure leaves neither a toplevel nor a
// table entry behind; the shared context may already exist by then and stays for the next window.
Result<void> Application::Impl::create_window(const WindowConfig& config) {
    if (config.label.empty())
        return fail("A window needs a label");
    // With a duplicate label, emplace below would keep the old entry and drop the new window,
    // while the new toplevel's signals still pointed at it.
    if (find(config.label))
        return fail("A window labelled " + config.label + " already exists");
    ensure_context();
    auto window = std::make_shared<WebWindow>();
    window->app = this;
    window->label = config.label;
    window->title = config.title;
    window->filter = config.navigation_filter;
    window->hand_out_links = config.hand_out_links;
    window->on_page_loaded = config.on_page_loaded;
    window->bridge = config.label == options.main_label;
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (window->bridge) {
        auto token = core::random_alnum(kTokenLength);
        // A main window without a token is not made at all. No view owns the manager yet, so it is
        // released here.
        if (!token) {
            g_object_unref(manager);
            return std::unexpected(token.error());
        }
        window->token = *token;
        install_bridge(*window, manager);
    }
    // The page's own window.open reaches the navigation filter, which hands the address out.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // The context and the content manager can be set only while the view is constructed, hence
    // g_object_new. The view takes its own references, so the local ones are dropped right after.
    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                manager, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(manager);
    connect_view_signals(*window);
    window->window = new_toplevel(*window, config.width, config.height, config.min_width, config.min_height);
    set_icon(window->window, config.icon_png);
    // From here the table owns the window; the bare pointers given to the signal handlers rely on
    // this entry.
    windows.emplace(config.label, window);
    // A hidden window still gets its view marked as shown, so showing the toplevel later is
    // enough: focus does that, since gtk_window_present also shows a hidden window.
    if (config.visible)
        gtk_widget_show_all(window->window);
    else
        gtk_widget_show(GTK_WIDGET(window->view));
    // The load starts last, when the signal handlers and the table entry are in place for whatever
    // it triggers.
    webkit_web_view_load_uri(window->view, page_address(config.page).c_str());
    return {};
}

// Follows the order of create_window, but with a context of its own, no content manager and no
// token.
Result<void> Application::Impl::open_preview(const PreviewConfig& config) {
    if (config.label.empty())
        return fail("A window needs a label");
    // The duplicate check would miss this while the main window is not open, and forget would then
    // take the preview for the main window and end the loop.
    if (config.label == options.main_label)
        return fail("The main window cannot be a preview");
    if (find(config.label))
        return fail("A window labelled " + config.label + " already exists");
    auto window = std::make_shared<WebWindow>();
    window->app = this;
    window->label = config.label;
    window->title = config.title;
    window->preview = true;
    window->filter = config.navigation_filter;
    window->on_download = config.on_download;
    // The window holds this reference until forget releases it.
    window->own_context = new_preview_context(config.memory_limit_mb);
    WebKitSettings* settings = webkit_settings_new();
    // With markup off, script elements and inline handlers are stripped from the page as it is
    // parsed, while scripts evaluated by the host can still run.
    webkit_settings_set_enable_javascript_markup(settings, config.scripts_enabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    window->view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", window->own_context, "settings", settings, nullptr));
    g_object_unref(settings);
    connect_view_signals(*window);
    window->window = new_toplevel(*window, config.width, config.height, 0, 0);
    windows.emplace(config.label, window);
    gtk_widget_show_all(window->window);
    webkit_web_view_load_uri(window->view, config.uri.c_str());
    return {};
}

// Runs inside the toplevel's destroy signal. The pointers are cleared because a holder of the
// shared window can outlive the table entry; flush, for one, tests the view before using it.
void Application::Impl::forget(WebWindow* window) {
    window->close_channels();
    window->view = nullptr;
    window->window = nullptr;
    // The context's handlers carry the bare window pointer and the context may have other owners,
    // so they are disconnected before the reference is dropped.
    if (window->own_context) {
        g_signal_handlers_disconnect_by_data(window->own_context, window);
        g_object_unref(window->own_context);
        window->own_context = nullptr;
    }
    // Compared before the erase, which can free the label read here.
    bool main = window->label == options.main_label;
    windows.erase(window->label);  // may free `window`
    if (main && running)
        gtk_main_quit();
}

void Application::Impl::hand_to_system(std::string_view uri) { (void)options.opener->open_uri(std::string(uri)); }

// --- Application -----------------------------------------------------------------------------

namespace {

// A nested loop (gtk_dialog_run, a modal dialog of the engine) dispatches this source one
// level down, and gtk_main_quit only ends the outermost loop once the nested one returns,
// which waits for someone to answer the dialog: the program leaves through its exit path
// from here instead.
gboolean quit_on_signal(gpointer data) {
    const auto* options = static_cast<const AppOptions*>(data);
    // The depth is 1 when the outermost loop dispatches this source and 2 when, say,
    // gtk_dialog_run was started from one of its callbacks. GLib calls this from the loop and not
    // from the signal handler itself, so GTK calls are allowed here.
    if (g_main_depth() > 1 && options->end_now)
        options->end_now();
    gtk_main_quit();
    // Keeping the source lets a further signal come through, and leaves its id valid for run to
    // remove.
    return G_SOURCE_CONTINUE;
}

}  // namespace

Application::Application(AppOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    // Set before any web context is made, so it is in place when the first web process starts.
    if (impl_->options.disable_sandbox)
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    impl_->native_dialogs = make_gtk_dialogs(impl_);
    impl_->pointer = make_x11_pointer_input(impl_);
    // After these two defaults both services are set, which dialogs() and opener() rely on when
    // they dereference them.
    if (!impl_->options.dialogs)
        impl_->options.dialogs = impl_->native_dialogs;
    if (!impl_->options.opener)
        impl_->options.opener = make_gio_opener();
}

// After a run this stops the thread a second time; for an instance that never ran it is the only
// stop.
Application::~Application() {
    impl_->thread->stop();
    if (impl_->context)
        g_object_unref(impl_->context);
}

Result<void> Application::run() {
    if (!gtk_init_check(nullptr, nullptr))
        return fail("Cannot open the display");
    // Comes before setup, whose create_window calls already go through the thread.
    impl_->thread->attach();
    impl_->running = true;
    Result<void> outcome;
    if (impl_->options.setup)
        outcome = impl_->options.setup(*this);
    // An error from setup skips the loop, and so does a setup that opened no window, since there
    // would be none to close; the latter returns success.
    if (outcome && !impl_->windows.empty()) {
        // The end of the session (SIGTERM, SIGHUP) and Ctrl+C end the loop as closing the
        // window does, so the program leaves through its exit path, which ends what its
        // commands still run, instead of dying on the spot and leaving them behind.
        gpointer options = &impl_->options;
        guint quit_on[] = {g_unix_signal_add(SIGTERM, quit_on_signal, options),
                           g_unix_signal_add(SIGHUP, quit_on_signal, options),
                           g_unix_signal_add(SIGINT, quit_on_signal, options)};
        gtk_main();
        // Removed before the teardown, so that no signal calls gtk_main_quit once the loop is
        // over.
        for (guint source : quit_on)
            g_source_remove(source);
    }
    // Lowered before the windows go: forget checks it, and would otherwise call gtk_main_quit for
    // the main window with no loop left.
    impl_->running = false;
    impl_->thread->stop();
    // Each destroy erases its own entry through forget, so the loop reads begin() afresh and must
    // not keep an iterator.
    while (!impl_->windows.empty())
        gtk_widget_destroy(impl_->windows.begin()->second->window);
    // Works off the events left by the destruction; FALSE keeps an iteration from blocking when
    // there are none.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return outcome;
}

void Application::quit() {
    // The flag is tested on the loop thread, so a request that runs after the loop has ended does
    // nothing.
    impl_->thread->post([impl = impl_.get()] {
        if (impl->running)
            gtk_main_quit();
    });
}

std::shared_ptr<WindowThread> Application::thread() const { return impl_->thread; }
Dialogs& Application::dialogs() { return *impl_->options.dialogs; }
Dialogs& Application::native_dialogs() { return *impl_->native_dialogs; }
PointerInput& Application::pointer_input() { return *impl_->pointer; }

void Application::set_command_handler(CommandHandler handler) { impl_->options.handler = std::move(handler); }
Opener& Application::opener() { return *impl_->options.opener; }

// The references captured here hold because call returns the result of the work itself; destroy,
// which only posts, copies its label instead.
Result<void> Application::create_window(const WindowConfig& config) {
    return impl_->thread->call([&] { return impl_->create_window(config); });
}

Result<void> Application::open_preview(const PreviewConfig& config) {
    return impl_->thread->call([&] { return impl_->open_preview(config); });
}

bool Application::has_window(std::string_view label) {
    auto found = impl_->thread->call([&]() -> Result<bool> { return impl_->find(label) != nullptr; });
    // A failed call, such as on a stopped loop, reads as no window.
    return found && *found;
}

Result<void> Application::focus(std::string_view label) {
    return impl_->thread->call([&]() -> Result<void> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        gtk_window_present(GTK_WINDOW((*window)->window));
        return {};
    });
}

Result<bool> Application::is_visible(std::string_view label) {
    return impl_->thread->call([&]() -> Result<bool> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        // This is the widget's own shown flag: a window that is minimized or covered by others
        // still counts as visible.
        return bool(gtk_widget_get_visible((*window)->window));
    });
}

Result<bool> Application::is_focused(std::string_view label) {
    return impl_->thread->call([&]() -> Result<bool> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        return bool(gtk_window_is_active(GTK_WINDOW((*window)->window)));
    });
}

// Asks as the window's close button would, with a delete event that a handler may refuse. The
// event is sent later from the loop, so the window can still be found when this returns.
Result<void> Application::close(std::string_view label) {
    return impl_->thread->call([&]() -> Result<void> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        gtk_window_close(GTK_WINDOW((*window)->window));
        return {};
    });
}

// Sends no delete event, so nothing can refuse it. The caller does not wait, and an unknown label
// is ignored.
void Application::destroy(std::string_view label) {
    impl_->thread->post([impl = impl_.get(), label = std::string(label)] {
        if (WebWindow* window = impl->find(label); window && window->window)
            gtk_widget_destroy(window->window);
    });
}

namespace {

// Runs one step on a view that is known to exist. Success means only that the step was called:
// going back with no history changes nothing and still succeeds.
template <class Step>
Result<void> view_step(Application::Impl& impl, std::string_view label, Step step) {
    return impl.thread->call([&]() -> Result<void> {
        auto window = impl.expect(label);
        if (!window)
            return std::unexpected(window.error());
        step((*window)->view);
        return {};
    });
}

}  // namespace

Result<void> Application::navigate(std::string_view label, std::string_view uri) {
    std::string address(uri);
    return impl_->thread->call([&]() -> Result<void> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        // Takes the whole window and not just its view, because load_address works with the state
        // of the load kept there. Success does not mean that the page has arrived.
        load_address(**window, address);
        return {};
    });
}

Result<void> Application::reload(std::string_view label) {
    return view_step(*impl_, label, [](WebKitWebView* view) { webkit_web_view_reload(view); });
}

Result<void> Application::go_back(std::string_view label) {
    return view_step(*impl_, label, [](WebKitWebView* view) { webkit_web_view_go_back(view); });
}

Result<void> Application::go_forward(std::string_view label) {
    return view_step(*impl_, label, [](WebKitWebView* view) { webkit_web_view_go_forward(view); });
}

Result<std::string> Application::current_uri(std::string_view label) {
    return impl_->thread->call([&]() -> Result<std::string> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        // Null until the view has an address, which is reported as an empty string.
        const char* uri = webkit_web_view_get_uri((*window)->view);
        return std::string(uri ? uri : "");
    });
}

namespace {

// Holds a request's answer until the loop thread starts the request. A request that never
// starts (the loop stopped with it still queued, or before it was posted) answers kLoopGone
// when its last copy goes, so whoever waits for it hears an answer instead of nothing.
template <class Answer>
class PendingAnswer {
public:
    explicit PendingAnswer(Answer done) : done_(std::move(done)) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {
        if (done_)
            (*done_)(fail(std::string(kLoopGone)));
    }
    // Call at most once. The reset matters: an optional whose content was moved out still counts
    // as set, and the destructor would then call the emptied function.
    Answer take() {
        Answer done = std::move(*done_);
        done_.reset();
        return done;
    }

private:
    std::optional<Answer> done_;
};

// Runs `start` on the loop thread with the window's view; a missing window or a stopped loop
// answers `done` with the error instead.
template <class Answer, class Start>
void with_view(Application::Impl& impl, std::string_view label, Answer done, Start start) {
    auto pending = std::make_shared<PendingAnswer<Answer>>(std::move(done));
    // Copies of this closure share one pending answer, so however many are made, the error for a
    // lost request is given once.
    auto run = [&impl, label = std::string(label), pending, start = std::move(start)]() mutable {
        // Taken before the lookup, so from here on the answer comes from the error below or from
        // start, and the destructor stays silent.
        Answer answer = pending->take();
        auto window = impl.expect(label);
        if (!window)
            return answer(std::unexpected(window.error()));
        start(**window, std::move(answer));
    };
    // On the loop thread the request starts at once, so the answer may come before this function
    // returns.
    if (impl.thread->is_current())
        run();
    else
        impl.thread->post(std::move(run));  // refused: `pending` answers as it goes
}

}  // namespace

void Application::evaluate_script(std::string_view label, std::string script, std::string world,
                                  WorldScriptAnswer done) {
    // Turns the Result errors of with_view into the reply type that done expects.
    auto refuse = [done](Result<std::string> refusal) {
        done({ScriptReply::Kind::refused, refusal ? std::string() : refusal.error().text});
    };
    // The adapter serves only requests that never reach the view. Once started, the lambda ignores
    // the one handed back to it and passes the original done on.
    with_view(*impl_, label, ScriptAnswer(refuse),
              [script = std::move(script), world = std::move(world), done](WebWindow& window, ScriptAnswer) {
                  evaluate_in_world(window, script, world, done);
              });
}

void Application::call_async_function(std::string_view label, std::string body, ScriptAnswer done) {
    with_view(*impl_, label, std::move(done), [body = std::move(body)](WebWindow& window, ScriptAnswer done) {
        call_async_in(window.view, body, std::move(done));
    });
}

void Application::cookies(std::string_view label, std::string uri, CookieAnswer done) {
    with_view(*impl_, label, std::move(done), [uri = std::move(uri)](WebWindow& window, CookieAnswer done) {
        // For a preview this is its own context, so the cookies read are those of its private
        // session.
        read_cookies(window.context(), uri, std::move(done));
    });
}

Result<void> Application::emit(std::string_view label, std::string_view event, const Json& payload) {
    // Built on the calling thread, so the payload is not read on the loop thread.
    std::string script = emit_script(event, payload);
    return impl_->thread->call([&]() -> Result<void> {
        auto window = impl_->expect(label);
        if (!window)
            return std::unexpected(window.error());
        if (!(*window)->bridge)
            return fail("The window " + std::string(label) + " has no page bridge");
        // The page's answer is dropped: success means the script was handed to the view, not that
        // a listener ran.
        evaluate_in((*window)->view, script, [](Result<std::string>) {});
        return {};
    });
}

}  // namespace orvane::desktop::host
