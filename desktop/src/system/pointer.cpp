#include "desktop/src/system/pointer.hpp"

#include <charconv>
#include <limits>

namespace orvane::desktop::system {
namespace {

constexpr std::string_view kOffScreen = "Координата вне экрана";
constexpr std::string_view kMoveRefused = "Windows не разрешила переместить указатель";
constexpr std::string_view kClickRefused = "Windows не приняла щелчок в текущем окне";
constexpr std::string_view kNoResult = "Операция не завершилась";
constexpr std::string_view kConfirmed = "Щёлкнуть";

std::string decimal(std::int32_t value) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

bool fits_int32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

Result<void> check_pointer_target(PointerDesk desk, std::int32_t x, std::int32_t y) {
    auto visible = desk.windows.is_visible(desk.main);
    if (!visible)
        return std::unexpected(visible.error());
    if (!*visible)
        return fail(std::string(kSwitchToActiveWindow));
    auto focused = desk.windows.is_focused(desk.main);
    if (!focused)
        return std::unexpected(focused.error());
    if (!*focused)
        return fail(std::string(kSwitchToActiveWindow));
    auto monitor = desk.pointer.monitor_at(double(x), double(y));
    if (!monitor)
        return std::unexpected(monitor.error());
    if (!*monitor)
        return fail(std::string(kOutsideMonitors));
    return {};
}

Result<void> move_pointer(PointerDesk desk, std::int32_t x, std::int32_t y) {
    if (auto checked = check_pointer_target(desk, x, y); !checked)
        return checked;
    auto origin = desk.pointer.client_origin(desk.main);
    if (!origin)
        return std::unexpected(origin.error());
    const std::int64_t dx = std::int64_t(x) - origin->x, dy = std::int64_t(y) - origin->y;
    if (!fits_int32(dx) || !fits_int32(dy))
        return fail(std::string(kOffScreen));
    return desk.pointer.move_in_window(desk.main, std::int32_t(dx), std::int32_t(dy));
}

std::string click_confirmation_text(std::int32_t x, std::int32_t y) {
    return "Один щелчок левой кнопкой в точке " + decimal(x) + ", " + decimal(y) + ".";
}

Result<bool> click_pointer_job(PointerDesk desk, host::Dialogs& dialogs, std::int32_t x, std::int32_t y) {
    if (auto checked = check_pointer_target(desk, x, y); !checked)
        return std::unexpected(checked.error());
    host::MessageBoxRequest box{"Разрешить щелчок на рабочем столе",
                                click_confirmation_text(x, y),
                                {std::string(kConfirmed), "Отмена"},
                                host::MessageKind::info};
    auto pressed = host::wait_message_box(dialogs, std::move(box));
    if (!pressed)
        return fail(std::string(kNoResult));  // the box went away without an answer
    if (*pressed != std::optional<std::size_t>(0))
        return false;
    // The consent is for this point in this window: both are checked again.
    if (auto checked = check_pointer_target(desk, x, y); !checked)
        return std::unexpected(checked.error());
    auto moved = desk.pointer.move_to({x, y});
    if (!moved)
        return std::unexpected(moved.error());
    if (!*moved)
        return fail(std::string(kMoveRefused));
    auto taken = desk.pointer.click();
    if (!taken)
        return std::unexpected(taken.error());
    if (*taken == 2)
        return true;
    if (*taken == 1)
        (void)desk.pointer.release();  // only the press went in: let the button up
    return fail(std::string(kClickRefused));
}

}  // namespace orvane::desktop::system
