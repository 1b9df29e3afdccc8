/*
 * Runs the whole desktop program inside the test process: the calling thread is held by the
 * program's loop while a second thread carries out the test's steps. `run` sets the variables,
 * builds the program, waits for the page to show and only then starts the steps. The members
 * `app_` and `driver_` point to objects that live inside `run`, so page scripts, screenshots and
 * clipboard reads work only from within the steps. GTK work is handed to the window thread through
 * the application's `call`.
 */
#include "desktop/testing/page_session.hpp"

#include "desktop/host/assets.hpp"
#include "desktop/src/command_table.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/src/shell/desktop_app.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xlib.h>

namespace orvane::desktop::xvfb_page {

std::span<const host::Asset> page_helper_assets();  // generated from page_helpers.js

std::string_view page_helpers() {
    // Built on first use and kept for the life of the process, so the returned view stays valid. A
    // missing asset gives an empty script, and page bodies then run without their helpers.
    static const std::string script = [] {
        const host::Asset* found = host::find_asset(page_helper_assets(), "/page_helpers.js");
        return found ? std::string(found->bytes.begin(), found->bytes.end()) : std::string();
    }();
    return script;
}

PageSession::PageSession(PageOptions options) : options_(std::move(options)) {}

void PageSession::run(const std::function<void(PageSession&)>& steps) {
    // Set before the command table and the program are built, so both can read the variables.
    // Being the first local, it also outlives the program and the steps thread.
    test::ScopedEnv environment;
    for (const auto& [name, value] : options_.environment)
        environment.set(name, value);

    auto table = commands::command_table();
    ASSERT_TRUE(table) << table.error().text;
    shell::DesktopOptions desktop_options;
    desktop_options.make_handler = [&](shell::Services services) -> Result<host::CommandHandler> {
        // The table is moved out here, so this factory can serve only one call.
        auto handler = commands::make_command_handler(services, std::move(*table));
        return options_.wrap_handler ? options_.wrap_handler(std::move(handler)) : handler;
    };
    desktop_options.dialogs = options_.dialogs;
    desktop_options.opener = options_.opener;
    desktop_options.disable_sandbox = ::geteuid() == 0;
    auto desktop = shell::DesktopApp::build(std::move(desktop_options));
    ASSERT_TRUE(desktop) << desktop.error().text;
    app_ = &(*desktop)->application();

    std::thread steps_thread([&] {
        // Locals are destroyed in reverse: `driver_` is cleared, the driver goes, and the quit
        // comes last. A failed assertion returns through the same path, so the program's loop ends
        // and `run` doesn't hang.
        host::xvfb::QuitAtEnd quit_at_end{*app_};
        host::xvfb::Driver driver(*app_);
        driver_ = &driver;
        struct Forget {
            host::xvfb::Driver*& driver;
            ~Forget() { driver = nullptr; }
        } forget{driver_};
        // A script error counts as "not yet" here, since the page may still be loading; `eval_raw`
        // reports no test failure for it. If the limit passes, the assertion leaves this thread's
        // function and the steps are skipped.
        ASSERT_TRUE(driver.until([&] {
            return driver.eval_raw("main", "!!document.querySelector('.veltra')").value_or("") == "true";
        })) << "the page did not show";
        steps(*this);
    });
    // Blocks until the steps thread quits the application. The join must come before `app_` is
    // cleared, because the steps may still be using it.
    auto ran = (*desktop)->run();
    steps_thread.join();
    app_ = nullptr;
    EXPECT_TRUE(ran) << ran.error().text;
}

host::Json PageSession::page(std::string_view body) {
    // Helpers and body are sent as one script, which is what puts the helpers in the body's scope.
    return driver_->run("main", std::string(page_helpers()) + std::string(body));
}

Environment cloud_environment(const test::FakeCloud& cloud, const std::string& key) {
    return {{"ORVANE_TEST_CONNECT_TO", cloud.connect_to()},
            {"ORVANE_TEST_CA_FILE", cloud.ca_file()},
            {"ORVANE_API_KEY", key}};
}

_GtkWindow* main_window() {
    // Hidden and untitled windows are passed over, and of several matches the last one wins.
    // Freeing the list frees only its nodes; the window returned stays owned by GTK.
    GtkWindow* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* title = gtk_window_get_title(window);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && title && std::string_view(title) == "Orvane Veltra")
            found = window;
    }
    g_list_free(toplevels);
    return found;
}

int PageSession::screenshot(std::string_view name) {
    const char* folder = std::getenv("ORVANE_SCREENSHOT_DIR");
    if (!folder)
        folder = std::getenv("HOME");
    const auto file = std::filesystem::path(folder ? folder : ".") / (std::string(name) + ".png");
    // The page has drawn what it shows now; the window takes the drawing a little later, so
    // the window is captured until it shows more than a blank (a few colours at most).
    page("await frames(); return true;");
    constexpr int kBlankColours = 8;
    int colours = 0;
    // Each try overwrites the same file, so what remains on disk is the last capture written. If
    // the limit passes, the last count is returned, and it can be 8 or lower.
    driver_->until([&] {
        colours = capture(file);
        return colours > kBlankColours;
    });
    return colours;
}

int PageSession::capture(const std::filesystem::path& file) {
    auto colours = app_->thread()->call([&]() -> Result<int> {
        GtkWindow* window = main_window();
        // There is no GDK window until the widget is realised; that counts as 0 colours, so
        // `screenshot` tries again.
        GdkWindow* drawn = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
        if (!drawn)
            return 0;
        GdkPixbuf* shot =
            gdk_pixbuf_get_from_window(drawn, 0, 0, gdk_window_get_width(drawn), gdk_window_get_height(drawn));
        if (!shot)
            return 0;
        std::set<std::uint32_t> seen;
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
        // Every fourth pixel of every fourth row is enough to tell a blank from a drawing: 1200 by
        // 800 gives 60,000 samples. Rows can be padded, so the offset uses the stride and not
        // width times channels. Red 255, green 0, blue 128 is kept as 0xFF0080; alpha is ignored.
        for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 4)
            for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 4) {
                const guchar* p = pixels + y * stride + x * channels;
                seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
            }
        const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(shot);
        return saved ? int(seen.size()) : 0;
    });
    return colours.value_or(0);
}

std::optional<std::string> PageSession::clipboard_text() {
    using Answer = std::promise<std::optional<std::string>>;
    // The promise is shared with the callback, so an answer arriving after the wait below has
    // given up still finds it alive.
    auto answer = std::make_shared<Answer>();
    auto future = answer->get_future();
    (void)app_->thread()->call([answer]() -> Result<void> {
        gtk_clipboard_request_text(
            gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
            [](GtkClipboard*, const gchar* text, gpointer data) {
                // GTK's callback is a plain function pointer, so the state travels as a heap copy
                // of the shared pointer; taking it into a unique_ptr frees that copy. The text
                // belongs to GTK and is copied out.
                std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
                (*held)->set_value(text ? std::optional<std::string>(text) : std::nullopt);
            },
            new std::shared_ptr<Answer>(answer));
        return {};
    });
    // Waiting happens on the calling thread and not inside `call`, which leaves the loop free to
    // deliver the answer. A timeout looks the same as a clipboard without text.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

std::optional<std::pair<int, int>> x_pointer() {
    // A connection of its own keeps this apart from GDK's display, so it needs no hop to the
    // window thread.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    Window root = 0, child = 0;
    int x = 0, y = 0, in_x = 0, in_y = 0;
    unsigned int mask = 0;
    // False means the pointer is on another screen of the display, where the coordinates would
    // mean nothing.
    const bool on_screen =
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &in_x, &in_y, &mask);
    XCloseDisplay(display);
    if (!on_screen)
        return std::nullopt;
    return std::pair{x, y};
}

}  // namespace orvane::desktop::xvfb_page
