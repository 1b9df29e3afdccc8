/*
 * Checks that the main window has the focus and that no key of a fixed list is held, and answers
 * with the first obstacle or, when there is none, with `kNotOpened`.
 */
#include "desktop/src/system/voice_typing.hpp"

namespace orvane::desktop::system {
namespace {

constexpr std::string_view kSwitchToWindow = "Переключитесь на окно Veltra";
constexpr std::string_view kReleaseKeys = "Отпустите клавиши и снова нажмите кнопку диктовки";
constexpr std::string_view kNotOpened = "Windows не открыла диктовку. Нажмите Win+H в поле ввода";

// Tested in this order; the first one held ends the test.
constexpr host::HeldKey kKeysUp[] = {host::HeldKey::left_super, host::HeldKey::right_super, host::HeldKey::h,
                                     host::HeldKey::control,    host::HeldKey::alt,         host::HeldKey::shift};

}  // namespace

Result<void> start_voice_typing(PointerDesk desk) {
    // A focus query that fails passes its own error on; only a clear "not focused" asks the user
    // to switch windows.
    auto focused = desk.windows.is_focused(desk.main);
    if (!focused)
        return std::unexpected(focused.error());
    if (!*focused)
        return fail(std::string(kSwitchToWindow));
    for (host::HeldKey key : kKeysUp) {
        // A key that cannot be read ends the call too, so it is not taken for released.
        auto held = desk.pointer.key_held(key);
        if (!held)
            return std::unexpected(held.error());
        if (*held)
            return fail(std::string(kReleaseKeys));
    }
    return fail(std::string(kNotOpened));
}

}  // namespace orvane::desktop::system
