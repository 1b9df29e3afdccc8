// The desktop role as the program assembles it, in this process under Xvfb (run through
// run_under_xvfb): the application context's main window, the real page, the command table
// behind the dispatcher, with recording dialogs and opener. The page's calls go through the
// real bridge; a preview window gets no bridge; a message with a guessed token reaches no
// command; a screenshot shows the page.
#include "desktop/host/fake/fakes.hpp"
#include "desktop/host/xvfb/driver.hpp"
#include "desktop/host/xvfb/site_peer.hpp"
#include "desktop/src/commands/command_table.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "desktop/src/shell/desktop_app.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <unistd.h>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::host::xvfb;
using host::Json;

namespace {

// What a lookup of the main window found. The defaults also stand for "no such window", which a
// test sees as an empty title and a zero size.
struct Geometry {
    std::string title;
    int width = 0, height = 0;
    int icon_width = 0;  // 0: no icon
};

// The main toplevel's title and size, on the window thread.
Geometry main_window(host::Application& app) {
    // GTK may be used only from its own thread, while the tests drive the program from another, so
    // the whole lookup runs as one call there and only plain values come back.
    auto geometry = app.thread()->call([]() -> Result<Geometry> {
        Geometry found;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            GtkWindow* window = GTK_WINDOW(item->data);
            const char* title = gtk_window_get_title(window);
            // Hidden toplevels and those with another title are passed over. The null check has to
            // come before the std::string is built, since GTK gives null for a window without a
            // title.
            if (!gtk_widget_get_visible(GTK_WIDGET(window)) || !title || std::string(title) != "Orvane Veltra") continue;
            found.title = title;
            gtk_window_get_size(window, &found.width, &found.height);
            if (GdkPixbuf* icon = gtk_window_get_icon(window)) found.icon_width = gdk_pixbuf_get_width(icon);
        }
        // Frees only the list cells; the windows belong to GTK and must not be released here.
        g_list_free(toplevels);
        return found;
    });
    return geometry.value_or(Geometry{});
}

// Only asks for the size. The window manager and the window's own minimum decide the result, so
// callers poll main_window() for the size they expect.
void resize_main_window(host::Application& app, int width, int height) {
    (void)app.thread()->call([=]() -> Result<void> {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
            if (title && std::string(title) == "Orvane Veltra") gtk_window_resize(GTK_WINDOW(item->data), width, height);
        }
        g_list_free(toplevels);
        return {};
    });
}

// Saves the main window's content and counts the distinct colours in it.
int save_screenshot(host::Application& app, const std::filesystem::path& file) {
    // Zero stands for every failure: no window, no picture, a file that could not be saved or a
    // call that did not run. A caller therefore needs just one comparison with a minimum.
    auto colours = app.thread()->call([&]() -> Result<int> {
        GdkWindow* main = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
            if (title && std::string(title) == "Orvane Veltra") main = gtk_widget_get_window(GTK_WIDGET(item->data));
        }
        g_list_free(toplevels);
        if (!main) return 0;
        // The picture is a new reference owned by this function, hence the unref after saving.
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(main, 0, 0, gdk_window_get_width(main), gdk_window_get_height(main));
        if (!shot) return 0;
        std::set<std::uint32_t> seen;
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        // Rows may be padded, so the start of a row comes from the stride and not from width times
        // channels. Within a row, x = 4 with 3 channels is byte 12.
        const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
        // Looks at every fourth pixel both ways, one in sixteen. At 1280 by 820 that is 320 * 205
        // = 65,600 samples, enough to tell a drawn page from a blank one.
        for (int y = 0; y < gdk_pixbuf_get_height(shot); y += 4)
            for (int x = 0; x < gdk_pixbuf_get_width(shot); x += 4) {
                const guchar* p = pixels + y * stride + x * channels;
                // Packs red, green and blue into one number, so 255, 0, 16 becomes 0xFF0010. Any
                // alpha channel is left out and cannot make two equal colours count twice.
                seen.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
            }
        const bool saved = gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(shot);
        return saved ? int(seen.size()) : 0;
    });
    return colours.value_or(0);
}

// What a page call answers: {"value": …} or {"error": text}.
std::string invoke(Driver& page, std::string_view name, const Json& args = Json::object()) {
    // The name and arguments are dumped as JSON, which makes them valid script literals with their
    // quotes escaped. The catch turns a rejected call into an ordinary answer, so refusals can be
    // compared as text just like results.
    const std::string body = "try { return {value: await window.__ORVANE__.invoke(" + Json(std::string(name)).dump() +
                             ", " + args.dump() + ")}; } catch (e) { return {error: String(e && e.message || e)}; }";
    return page.run("main", body).dump();
}

}  // namespace

TEST(DesktopAssembly, TheMainWindowServesTheCommandTableAndNothingElse) {
    SitePeer site([](std::string_view) {
        return SitePeer::html("<!doctype html><title>Site</title><p>site</p>");
    });
    // Counts the calls that get as far as the handler. It is atomic because the driver thread
    // reads it while the application is running, and it is declared before the desktop because the
    // handler keeps a reference to it.
    std::atomic<int> dispatched{0};
    shell::DesktopOptions options;
    options.make_handler = [&](shell::Services services) -> Result<host::CommandHandler> {
        auto table = commands::command_table();
        // A table that cannot be built is passed on as the factory's own error.
        if (!table) return std::unexpected(table.error());
        auto handler = commands::make_command_handler(services, std::move(*table));
        return host::CommandHandler([&dispatched, handler](host::Invocation& call) {
            ++dispatched;
            return handler(call);
        });
    };
    options.dialogs = std::make_shared<host::fake::FakeDialogs>();
    options.opener = std::make_shared<host::fake::RecordingOpener>();
    options.disable_sandbox = ::getuid() == 0;
    auto desktop = shell::DesktopApp::build(std::move(options));
    ASSERT_TRUE(desktop) << desktop.error().text;
    host::Application& app = (*desktop)->application();

    // run() holds the test's thread until the application quits, so the checks need a thread of
    // their own.
    std::thread driver_thread([&] {
        // A failed ASSERT only returns from this lambda. The destructor then still quits the
        // application; without it run() would not return and the test would hang instead of
        // failing.
        struct QuitAtEnd {
            host::Application& app;
            ~QuitAtEnd() { app.quit(); }
        } quit_at_end{app};
        Driver page(app);
        // A failed evaluation counts as "not yet", so polling may start before the page exists.
        // Both the finished document and the bridge object are needed before any call is made.
        ASSERT_TRUE(page.until([&] { return page.eval_raw("main", "document.readyState === 'complete' && "
                                                                  "typeof window.__ORVANE__ === 'object'").value_or("") == "true"; }));

        const Geometry shown = main_window(app);
        EXPECT_EQ(shown.title, "Orvane Veltra");
        EXPECT_EQ(shown.width, 1280);
        EXPECT_EQ(shown.height, 820);
        EXPECT_EQ(shown.icon_width, 256);  // icons/icon.png

        // The page is on the screen.
        ASSERT_TRUE(page.until([&] { return page.eval_raw("main", "!!document.querySelector('.veltra')").value_or("") == "true"; }));
        // The element being in the document does not mean it has been drawn, and a picture taken
        // too early could be blank.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // painted
        const char* folder = std::getenv("ORVANE_SCREENSHOT_DIR");
        const auto shot = std::filesystem::path(folder ? folder : std::getenv("HOME")) / "veltra-main.png";
        EXPECT_GT(save_screenshot(app, shot), 8) << shot;

        resize_main_window(app, 300, 200);
        // The window was asked for 300 by 200 but must settle at 660 by 560, its smallest size.
        // The resize takes effect some time after the request, hence the polling.
        EXPECT_TRUE(page.until([&] { auto g = main_window(app); return g.width == 660 && g.height == 560; }))
            << main_window(app).width << "x" << main_window(app).height;

        // The page's calls, as the page makes them.
        EXPECT_EQ(invoke(page, "pointer_click_available"), R"({"value":true})");
        // A command without a result answers null. It also leaves no project open, which the
        // read_file refusal on the next line depends on.
        EXPECT_EQ(invoke(page, "close_workspace"), R"({"value":null})");
        EXPECT_EQ(invoke(page, "read_file", {{"path", "a.txt"}}), R"({"error":"Откройте папку проекта"})");
        // The missing argument is reported before the lack of an open project, so arguments are
        // checked before the command does its work.
        EXPECT_EQ(invoke(page, "read_file"), R"({"error":"command read_file missing required key path"})");
        EXPECT_EQ(invoke(page, "no_such_command"), R"({"error":"Command no_such_command not found"})");

        // A preview window has no bridge; a message with a guessed token is refused by the
        // host before anything is dispatched.
        host::PreviewConfig preview{.label = "web-preview", .title = "Просмотр страницы", .uri = site.url("/"),
                                    .scripts_enabled = false};
        preview.navigation_filter = [](std::string_view uri) { return uri.starts_with("http://127.0.0.1:"); };
        ASSERT_TRUE(app.open_preview(preview));
        // Waits for the real page, since the check below would also pass on a blank document that
        // had not loaded yet.
        ASSERT_TRUE(page.loaded("web-preview", site.url("/")));
        EXPECT_EQ(page.eval("web-preview", "typeof window.__ORVANE__ + ' ' + typeof (window.webkit && "
                                           "window.webkit.messageHandlers && window.webkit.messageHandlers.orvane)"),
                  "undefined undefined");
        // The earlier calls have already raised the counter, so the forged message is judged by
        // the difference and not by zero.
        const int before = dispatched;
        auto forged = page.run("main", R"(
            return await window.webkit.messageHandlers.orvane.postMessage(JSON.stringify(
                {token: 'guess', kind: 'invoke', name: 'close_workspace', args: {}}));)");
        // The host answers with a refusal and does not leave the promise pending. The unchanged
        // counter shows that close_workspace, a real command, was not reached.
        EXPECT_EQ(forged, R"({"error":"This page may not call commands","ok":false})");
        EXPECT_EQ(dispatched, before);
        app.destroy("web-preview");
        EXPECT_TRUE(page.until([&] { return !app.has_window("web-preview"); }));

    });
    auto ran = (*desktop)->run();
    // Joined before the result is checked, because destroying a std::thread that is still joinable
    // ends the process.
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}
