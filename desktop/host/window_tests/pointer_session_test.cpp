// The X11 pointer service and the message box's focus return, on a real window under Xvfb
// (run through run_under_xvfb). Two RandR monitors side by side, the right one primary, so
// the primary's origin is not the screen's: left 800x1000 at +0+0, right 800x1000 at +800+0.
#include "desktop/host/application.hpp"
#include "desktop/testing/fakes.hpp"
#include "desktop/testing/window_driver.hpp"
#include "desktop/testing/message_box.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <thread>
// Xlib's macros (None, Bool, Status) last, after every C++ header.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

using namespace orvane;
using namespace orvane::desktop::host;
using namespace std::chrono_literals;
using orvane::desktop::host::xvfb::until;

namespace orvane::desktop::host::pointer_test {
std::span<const Asset> pointer_assets();  // generated from xvfb/pointer_page
}

namespace {

// The test's own X connection: monitors, the real pointer position, keys held.
class XPeer {
public:
    XPeer() : display_(XOpenDisplay(nullptr)) {}
    ~XPeer() {
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    void add_monitor(const char* name, int x, bool primary) {
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, 0);
        monitor->name = XInternAtom(display_, name, False);
        monitor->x = x;
        monitor->y = 0;
        monitor->width = 800;
        monitor->height = 1000;
        monitor->mwidth = 200;
        monitor->mheight = 250;
        monitor->primary = primary;
        XRRSetMonitor(display_, DefaultRootWindow(display_), monitor);
        XRRFreeMonitors(monitor);
        XSync(display_, False);
    }

    std::pair<int, int> pointer() {
        Window root = 0, child = 0;
        int x = 0, y = 0, in_x = 0, in_y = 0;
        unsigned int mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x, &y, &in_x, &in_y, &mask);
        return {x, y};
    }

    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
};

Result<std::string> eval(Application& app, std::string script) {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto future = promise->get_future();
    app.evaluate_script("main", std::move(script), {},
                        [promise](ScriptReply answer) { promise->set_value(answer.result()); });
    if (future.wait_for(60s) != std::future_status::ready)
        return fail("no answer");
    return future.get();
}

GtkWindow* main_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item; item = item->next)
        if (!GTK_IS_DIALOG(item->data) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Pointer test") == 0)
            found = GTK_WINDOW(item->data);
    g_list_free(toplevels);
    return found;
}

}  // namespace

TEST(PointerOnX11, MovesClicksAndReadsKeysInPrimaryMonitorCoordinates) {
    XPeer x;
    ASSERT_TRUE(x.ok());
    x.add_monitor("LEFT", 0, false);
    x.add_monitor("RIGHT", 800, true);

    AppOptions options;
    options.app_id = "example.orvane.pointer-test";
    options.assets = pointer_test::pointer_assets();
    options.content_security_policy = "default-src 'self'; script-src 'self'";
    options.dialogs = std::make_shared<fake::FakeDialogs>();
    options.disable_sandbox = true;
    options.setup = [](Application& app) {
        return app.create_window({.label = "main", .title = "Pointer test", .width = 400, .height = 300});
    };
    Application app(std::move(options));
    PointerInput& pointer = app.pointer_input();

    std::thread driver([&] {
        xvfb::QuitAtEnd quit_at_end{app};
        ASSERT_TRUE(until([&] {
            auto ready = eval(app, "document.readyState === 'complete' && Array.isArray(window.clicks)");
            return ready && *ready == "true";
        }));
        // Root (900, 100) is (100, 100) from the primary monitor's corner.
        ASSERT_TRUE(app.thread()->call([]() -> Result<void> {
            gtk_window_move(main_window(), 900, 100);
            return {};
        }));
        ASSERT_TRUE(until([&] {
            return pointer.client_origin("main").value_or(ScreenPoint{}) == ScreenPoint{100, 100};
        }));
        ASSERT_TRUE(app.focus("main"));
        ASSERT_TRUE(until([&] { return app.is_focused("main").value_or(false); }));

        // Monitors: half-open areas, none for a point outside all of them.
        EXPECT_EQ(pointer.monitor_at(0, 0).value(), (MonitorArea{0, 0, 800, 1000}));
        EXPECT_EQ(pointer.monitor_at(-100, 10).value(), (MonitorArea{-800, 0, 800, 1000}));
        EXPECT_EQ(pointer.monitor_at(799.5, 999.5).value(), (MonitorArea{0, 0, 800, 1000}));
        for (auto [px, py] : {std::pair{-100000.0, 0.0}, {800.0, 10.0}, {0.0, 1000.0}, {-801.0, 0.0}})
            EXPECT_EQ(pointer.monitor_at(px, py).value(), std::nullopt) << px << "," << py;
        EXPECT_EQ(pointer.client_origin("nowhere").error().text, "No window labelled nowhere");

        // Moves: absolute, relative to the client area, and one the screen cannot take.
        EXPECT_EQ(pointer.move_to({-100, 10}).value(), true);
        EXPECT_EQ(x.pointer(), std::pair(700, 10));
        EXPECT_EQ(pointer.move_to({800, 10}).value(), false);  // past the screen's right edge
        EXPECT_EQ(pointer.move_to({-100000, 10}).value(), false);
        ASSERT_TRUE(pointer.move_in_window("main", 50, 60));
        EXPECT_EQ(x.pointer(), std::pair(950, 160));

        // A click where the pointer is: both events taken, one click seen by the page there.
        ASSERT_EQ(pointer.click().value(), 2);
        ASSERT_TRUE(until([&] { return eval(app, "window.clicks.length").value_or("") == "1"; }));
        EXPECT_EQ(eval(app, "JSON.stringify(window.clicks)").value_or(""), R"("[{\"x\":50,\"y\":60,\"button\":0}]")");
        EXPECT_EQ(pointer.release().value(), true);  // a lone release of a button that is up
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(eval(app, "window.clicks.length").value_or(""), "1");

        // Keys held, each of a pair counting.
        for (HeldKey key :
             {HeldKey::left_super, HeldKey::right_super, HeldKey::h, HeldKey::control, HeldKey::alt, HeldKey::shift})
            EXPECT_EQ(pointer.key_held(key).value(), false) << int(key);
        for (auto [symbol, key] : {std::pair{XK_Shift_R, HeldKey::shift},
                                   {XK_Control_L, HeldKey::control},
                                   {XK_Alt_L, HeldKey::alt},
                                   {XK_h, HeldKey::h},
                                   {XK_Super_L, HeldKey::left_super}}) {
            x.key(symbol, true);
            EXPECT_EQ(pointer.key_held(key).value(), true) << symbol;
            EXPECT_EQ(pointer.key_held(HeldKey::right_super).value(), false) << symbol;
            x.key(symbol, false);
            EXPECT_EQ(pointer.key_held(key).value(), false) << symbol;
        }

        // Under Wayland the service is not available and answers its own text for every request.
        EXPECT_TRUE(pointer.available());
        setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        EXPECT_FALSE(pointer.available());
        EXPECT_EQ(pointer.monitor_at(0, 0).error().text, kPointerNeedsX11);
        EXPECT_EQ(pointer.click().error().text, kPointerNeedsX11);
        unsetenv("WAYLAND_DISPLAY");
        EXPECT_TRUE(pointer.available());

        // A native message box answered with the focus on it: its owner is active again
        // before the answer arrives, as the pointer commands check right after it. (Without
        // the host's focus return the focus falls to the root window when the box goes.)
        auto boxed = std::async(std::launch::async, [&] {
            return wait_message_box(app.native_dialogs(), {"Вопрос", "Щёлкнуть?", {"Да", "Нет"}, MessageKind::info});
        });
        bool answered = until([&] {
            auto pressed = app.thread()->call([&]() -> Result<bool> {
                GtkWidget* box = xvfb::visible_message_box();
                if (!box)
                    return false;
                // The user's click into the box gives it the focus (no window manager here).
                if (!gtk_window_is_active(GTK_WINDOW(box))) {
                    gtk_window_present(GTK_WINDOW(box));
                    return false;
                }
                gtk_dialog_response(GTK_DIALOG(box), 0);
                return true;
            });
            return pressed && *pressed;
        });
        if (!answered) {  // answer it anyway, so the waiting thread ends
            (void)app.thread()->call([]() -> Result<void> {
                GList* toplevels = gtk_window_list_toplevels();
                for (GList* item = toplevels; item; item = item->next)
                    if (GTK_IS_MESSAGE_DIALOG(item->data))
                        gtk_dialog_response(GTK_DIALOG(item->data), 1);
                g_list_free(toplevels);
                return {};
            });
        }
        EXPECT_TRUE(answered) << "the box never had the focus";
        auto pressed = boxed.get();
        ASSERT_TRUE(pressed);
        EXPECT_EQ(*pressed, std::optional<std::size_t>(0));
        EXPECT_EQ(app.is_focused("main").value_or(false), true);
    });
    auto ran = app.run();
    driver.join();
    EXPECT_TRUE(ran) << ran.error().text;
}
