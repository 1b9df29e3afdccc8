// Voice typing. No Linux desktop offers system dictation behind a shortcut (and Super+H is
// GNOME's "hide window", which would minimise the program), so the page is told that voice
// typing is not available. A call made anyway checks the focus and the keys as the shortcut
// would need them, then answers that dictation did not open; no key is sent.
#pragma once
#include "desktop/src/system/pointer.hpp"

namespace orvane::desktop::system {

Result<void> start_voice_typing(PointerDesk desk);

}  // namespace orvane::desktop::system
