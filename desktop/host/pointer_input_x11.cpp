// The pointer on X11 (XTest, XWarpPointer, XQueryKeymap, RandR monitors), on GDK's own
// display connection and so on the window thread.
//
// X11 notes:
// - Root coordinates start at the screen's corner, ours at the primary monitor's: the two
//   differ by the top-left of the RandR monitor flagged primary, or not at all when none is
//   (Xvfb's default). Without RandR monitors the whole screen is the one monitor.
// - GDK's own coordinates are scaled on HiDPI screens; XTranslateCoordinates gives device
//   pixels. gdk_display_get_monitor_at_point answers the nearest monitor for a point outside
//   all of them (x = -100000 got one), so monitors are read from XRRGetMonitors instead.
// - Under Wayland, XWayland reaches only its own clients: moving the pointer or clicking
//   into other programs cannot work there, so a session with WAYLAND_DISPLAY set counts as
//   not X11.
// - The protocol carries coordinates as 16-bit values; points beyond that are refused
//   rather than wrapped.
#include "app_impl_gtk.hpp"
#include "pointer_input_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <gdk/gdkx.h>
#include <vector>

namespace orvane::desktop::host {
namespace {

struct RootArea {
    long x, y, width, height;
    bool primary;
};

Display* x11_display() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland)
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return gdk_x11_display_get_xdisplay(display);
}

std::vector<RootArea> monitors(Display* display) {
    Window root = DefaultRootWindow(display);
    std::vector<RootArea> areas;
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(display, &event_base, &error_base)) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i)
                areas.push_back({info[i].x, info[i].y, info[i].width, info[i].height, bool(info[i].primary)});
            XRRFreeMonitors(info);
        }
    }
    if (areas.empty()) {
        int screen = DefaultScreen(display);
        areas.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen), true});
    }
    return areas;
}

// Where our origin lies in root coordinates.
std::pair<long, long> primary_origin(Display* display) {
    for (const auto& area : monitors(display))
        if (area.primary)
            return {area.x, area.y};
    return {0, 0};
}

bool fits_protocol(long value) { return value >= -32768 && value <= 32767; }

bool key_down(Display* display, const char keys[32], KeySym symbol) {
    KeyCode code = XKeysymToKeycode(display, symbol);
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

class X11PointerInput : public PointerInput {
public:
    explicit X11PointerInput(std::weak_ptr<Application::Impl> app) : app_(std::move(app)) {}

    bool available() override {
        auto app = app_.lock();
        if (!app)
            return false;
        auto found = app->thread->call([]() -> Result<bool> { return x11_display() != nullptr; });
        return found && *found;
    }

    Result<std::optional<MonitorArea>> monitor_at(double x, double y) override {
        return on_display([&](Display* display) -> Result<std::optional<MonitorArea>> {
            auto [left, top] = primary_origin(display);
            double root_x = x + double(left), root_y = y + double(top);
            for (const auto& area : monitors(display)) {
                if (root_x >= double(area.x) && root_x < double(area.x + area.width) && root_y >= double(area.y) &&
                    root_y < double(area.y + area.height))
                    return MonitorArea{std::int32_t(area.x - left), std::int32_t(area.y - top),
                                       std::int32_t(area.width), std::int32_t(area.height)};
            }
            return std::nullopt;
        });
    }

    Result<ScreenPoint> client_origin(std::string_view label) override {
        return with_window(label, [](Display* display, Window window) -> Result<ScreenPoint> {
            auto [left, top] = primary_origin(display);
            int x = 0, y = 0;
            Window child = 0;
            if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
                return fail("The window is not on this screen");
            return ScreenPoint{std::int32_t(x - left), std::int32_t(y - top)};
        });
    }

    Result<void> move_in_window(std::string_view label, std::int32_t dx, std::int32_t dy) override {
        return with_window(label, [&](Display* display, Window window) -> Result<void> {
            if (!fits_protocol(dx) || !fits_protocol(dy))
                return fail("The point is outside the X11 screen");
            XWarpPointer(display, None, window, 0, 0, 0, 0, dx, dy);
            XSync(display, False);
            return {};
        });
    }

    Result<bool> move_to(ScreenPoint point) override {
        return on_display([&](Display* display) -> Result<bool> {
            auto [left, top] = primary_origin(display);
            long x = long(point.x) + left, y = long(point.y) + top;
            if (!fits_protocol(x) || !fits_protocol(y))
                return false;
            Window root = DefaultRootWindow(display);
            XWarpPointer(display, None, root, 0, 0, 0, 0, int(x), int(y));
            XSync(display, False);
            Window root_back = 0, child = 0;
            int at_x = 0, at_y = 0, in_x = 0, in_y = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(display, root, &root_back, &child, &at_x, &at_y, &in_x, &in_y, &mask))
                return false;
            return at_x == x && at_y == y;
        });
    }

    Result<int> click() override {
        return on_display([](Display* display) -> Result<int> {
            int taken = 0;
            if (has_xtest(display) && XTestFakeButtonEvent(display, Button1, True, CurrentTime)) {
                taken = 1;
                if (XTestFakeButtonEvent(display, Button1, False, CurrentTime))
                    taken = 2;
            }
            XFlush(display);
            return taken;
        });
    }

    Result<bool> release() override {
        return on_display([](Display* display) -> Result<bool> {
            bool taken = has_xtest(display) && XTestFakeButtonEvent(display, Button1, False, CurrentTime);
            XFlush(display);
            return taken;
        });
    }

    Result<bool> key_held(HeldKey key) override {
        return on_display([key](Display* display) -> Result<bool> {
            char keys[32] = {};
            XQueryKeymap(display, keys);
            auto down = [&](KeySym symbol) { return key_down(display, keys, symbol); };
            switch (key) {
            case HeldKey::left_super: return down(XK_Super_L);
            case HeldKey::right_super: return down(XK_Super_R);
            case HeldKey::h: return down(XK_h);
            case HeldKey::control: return down(XK_Control_L) || down(XK_Control_R);
            // Where the right Alt key is AltGr it sends ISO_Level3_Shift, which Windows
            // reports as Alt too.
            case HeldKey::alt: return down(XK_Alt_L) || down(XK_Alt_R) || down(XK_ISO_Level3_Shift);
            case HeldKey::shift: return down(XK_Shift_L) || down(XK_Shift_R);
            }
            return false;
        });
    }

private:
    static bool has_xtest(Display* display) {
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        return XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
    }

    template <class Work>
    auto on_display(Work work) -> decltype(work(nullptr)) {
        auto app = app_.lock();
        if (!app)
            return fail(std::string(kLoopGone));
        return app->thread->call([&]() -> decltype(work(nullptr)) {
            Display* display = x11_display();
            if (!display)
                return fail(std::string(kPointerNeedsX11));
            return work(display);
        });
    }

    template <class Work>
    auto with_window(std::string_view label, Work work) -> decltype(work(nullptr, 0)) {
        auto app = app_.lock();
        if (!app)
            return fail(std::string(kLoopGone));
        return app->thread->call([&]() -> decltype(work(nullptr, 0)) {
            Display* display = x11_display();
            if (!display)
                return fail(std::string(kPointerNeedsX11));
            auto window = app->expect(label);
            if (!window)
                return std::unexpected(window.error());
            GdkWindow* gdk_window = gtk_widget_get_window((*window)->window);
            if (!gdk_window || !gtk_widget_get_realized((*window)->window))
                return fail("The window " + std::string(label) + " is not shown");
            return work(display, gdk_x11_window_get_xid(gdk_window));
        });
    }

    std::weak_ptr<Application::Impl> app_;
};

}  // namespace

std::shared_ptr<PointerInput> make_x11_pointer_input(std::weak_ptr<Application::Impl> app) {
    return std::make_shared<X11PointerInput>(std::move(app));
}

}  // namespace orvane::desktop::host
