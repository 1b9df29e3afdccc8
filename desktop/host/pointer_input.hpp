// The system pointer and the keyboard's state, as the desktop's pointer commands need them:
// which monitor holds a point, where a window's client area starts, pointer moves, one left
// click, and whether a key is held. Screen coordinates are device pixels with the origin at
// the top-left corner of the primary monitor; monitors left of or above it are negative.
// Methods may be called from any thread; the work runs on the window thread.
#pragma once
#include "core/result.hpp"
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::desktop::host {

inline constexpr std::string_view kPointerNeedsX11 = "Управление указателем доступно только в сеансе X11";

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct MonitorArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const MonitorArea&) const = default;
};

enum class HeldKey : std::uint8_t { left_super, right_super, h, control, alt, shift };

class PointerInput {
public:
    virtual ~PointerInput() = default;

    // Whether the service can work in this session at all: false where every request below
    // would fail with kPointerNeedsX11, or once the window loop is gone.
    virtual bool available() = 0;

    // The monitor whose area holds the point (left and top edges in, right and bottom out);
    // none when no monitor does, however near one is.
    virtual Result<std::optional<MonitorArea>> monitor_at(double x, double y) = 0;
    // The screen position of the window's client area's top-left corner.
    virtual Result<ScreenPoint> client_origin(std::string_view label) = 0;
    // Puts the pointer at (dx, dy) from that corner.
    virtual Result<void> move_in_window(std::string_view label, std::int32_t dx, std::int32_t dy) = 0;
    // Puts the pointer at a screen point; false when the system left it elsewhere.
    virtual Result<bool> move_to(ScreenPoint point) = 0;
    // Presses and releases the left button where the pointer is, sent together; answers how
    // many of the two events the system took (in order: 1 means only the press).
    virtual Result<int> click() = 0;
    // Releases the left button alone; whether the system took it.
    virtual Result<bool> release() = 0;
    // Whether the key (either of a pair: both Controls, both Alts, both Shifts) is down now.
    virtual Result<bool> key_held(HeldKey key) = 0;
};

}  // namespace orvane::desktop::host
