// The desktop role as the program assembles it, in this process under Xvfb (run through
// run_under_xvfb): the application context's main window, the real page, the command table
// behind the dispatcher, with recording dialogs and opener. The page's calls go through the
// real bridge; a preview window gets no bridge; a message with a guessed token reaches no
// command; a screenshot shows the page.
#include "desktop/testing/site_peer.hpp"
#include "desktop/testing/page_session.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::host::xvfb;
using host::Json;

namespace {

struct Geometry {
    std::string title;
    int width = 0, height = 0;
    int icon_width = 0;  // 0: no icon
};

// The main toplevel's title and size, on the window thread.
Geometry main_window_geometry(host::Application& app) {
    auto geometry = app.thread()->call([]() -> Result<Geometry> {
        Geometry found;
        GtkWindow* window = xvfb_page::main_window();
        if (!window)
            return found;
        found.title = gtk_window_get_title(window);
        gtk_window_get_size(window, &found.width, &found.height);
        if (GdkPixbuf* icon = gtk_window_get_icon(window))
            found.icon_width = gdk_pixbuf_get_width(icon);
        return found;
    });
    return geometry.value_or(Geometry{});
}

void resize_main_window(host::Application& app, int width, int height) {
    (void)app.thread()->call([=]() -> Result<void> {
        if (GtkWindow* window = xvfb_page::main_window())
            gtk_window_resize(window, width, height);
        return {};
    });
}

// What a page call answers: {"value": …} or {"error": text}.
std::string invoke(Driver& page, std::string_view name, const Json& args = Json::object()) {
    const std::string body = "try { return {value: await window.__ORVANE__.invoke(" + Json(std::string(name)).dump() +
                             ", " + args.dump() + ")}; } catch (e) { return {error: String(e && e.message || e)}; }";
    return page.run("main", body).dump();
}

}  // namespace

TEST(DesktopAssembly, TheMainWindowServesTheCommandTableAndNothingElse) {
    SitePeer site([](std::string_view) { return SitePeer::html("<!doctype html><title>Site</title><p>site</p>"); });
    std::atomic<int> dispatched{0};
    xvfb_page::PageOptions options;
    options.wrap_handler = [&dispatched](host::CommandHandler handler) {
        return host::CommandHandler([&dispatched, handler](host::Invocation& call) {
            ++dispatched;
            return handler(call);
        });
    };
    xvfb_page::PageSession session(std::move(options));
    session.run([&](xvfb_page::PageSession& program) {
        host::Application& app = program.app();
        Driver& page = program.driver();

        const Geometry shown = main_window_geometry(app);
        EXPECT_EQ(shown.title, "Orvane Veltra");
        EXPECT_EQ(shown.width, 1280);
        EXPECT_EQ(shown.height, 820);
        EXPECT_EQ(shown.icon_width, 256);  // icons/icon.png

        // The page is on the screen.
        EXPECT_GT(program.screenshot("veltra-main"), 8);

        resize_main_window(app, 300, 200);
        EXPECT_TRUE(page.until([&] {
            auto g = main_window_geometry(app);
            return g.width == 660 && g.height == 560;
        })) << main_window_geometry(app).width
            << "x" << main_window_geometry(app).height;

        // The page's calls, as the page makes them.
        EXPECT_EQ(invoke(page, "pointer_click_available"), R"({"value":true})");
        EXPECT_EQ(invoke(page, "close_workspace"), R"({"value":null})");
        EXPECT_EQ(invoke(page, "read_file", {{"path", "a.txt"}}), R"({"error":"Откройте папку проекта"})");
        EXPECT_EQ(invoke(page, "read_file"), R"({"error":"command read_file missing required key path"})");
        EXPECT_EQ(invoke(page, "no_such_command"), R"({"error":"Command no_such_command not found"})");

        // A preview window has no bridge; a message with a guessed token is refused by the
        // host before anything is dispatched.
        host::PreviewConfig preview{
            .label = "web-preview", .title = "Просмотр страницы", .uri = site.url("/"), .scripts_enabled = false};
        preview.navigation_filter = [](std::string_view uri) { return uri.starts_with("http://127.0.0.1:"); };
        ASSERT_TRUE(app.open_preview(preview));
        ASSERT_TRUE(page.loaded("web-preview", site.url("/")));
        EXPECT_EQ(page.eval("web-preview",
                            "typeof window.__ORVANE__ + ' ' + typeof (window.webkit && "
                            "window.webkit.messageHandlers && window.webkit.messageHandlers.orvane)"),
                  "undefined undefined");
        const int before = dispatched;
        auto forged = page.run("main", R"(
            return await window.webkit.messageHandlers.orvane.postMessage(JSON.stringify(
                {token: 'guess', kind: 'invoke', name: 'close_workspace', args: {}}));)");
        EXPECT_EQ(forged, R"({"error":"This page may not call commands","ok":false})");
        EXPECT_EQ(dispatched, before);
        app.destroy("web-preview");
        EXPECT_TRUE(page.until([&] { return !app.has_window("web-preview"); }));
    });
}
