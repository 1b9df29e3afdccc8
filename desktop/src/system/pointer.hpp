// Pointer control for the page's pointer panel: the check that the main window is the one
// the user works in and that a point lies on a connected monitor, a pointer move, and one
// left click after the user's confirmation. Coordinates are screen device pixels, origin at
// the primary monitor's top-left corner.
#pragma once
#include "core/result.hpp"
#include "desktop/host/dialogs.hpp"
#include "desktop/host/pointer_input.hpp"
#include "desktop/host/window_host.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::desktop::system {

inline constexpr std::string_view kSwitchToActiveWindow = "Переключитесь на активное окно Veltra";
inline constexpr std::string_view kOutsideMonitors = "Укажите координаты в пределах подключённого экрана";

// The windows and the pointer as the commands see them; `main` is the calling window.
struct PointerDesk {
    host::WindowHost& windows;
    host::PointerInput& pointer;
    std::string_view main = "main";
};

// Nothing when the main window is visible and focused and a monitor holds (x, y).
Result<void> check_pointer_target(PointerDesk desk, std::int32_t x, std::int32_t y);

// Moves the pointer to (x, y) through the main window's client area; no button is pressed.
Result<void> move_pointer(PointerDesk desk, std::int32_t x, std::int32_t y);

// The confirmation box's text: "Один щелчок левой кнопкой в точке x, y.".
std::string click_confirmation_text(std::int32_t x, std::int32_t y);

// Blocking work of click_pointer: checks, asks, checks again, moves and clicks. True when it
// clicked, false when the user declined.
Result<bool> click_pointer_job(PointerDesk desk, host::Dialogs& dialogs, std::int32_t x, std::int32_t y);

}  // namespace orvane::desktop::system
