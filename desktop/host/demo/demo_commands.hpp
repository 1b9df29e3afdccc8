// The demo's page and commands: enough of a back end to show every road of the host (a value,
// an error, a channel, an event, a question in a message box, a job that dies).
#pragma once
#include "desktop/host/application.hpp"
#include "desktop/host/runtime.hpp"
#include <span>

namespace orvane::desktop::host::demo {

std::span<const Asset> demo_assets();  // generated from demo/page

inline constexpr std::string_view kDemoPolicy =
    "default-src 'self'; script-src 'self'; connect-src 'none'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; frame-src 'none'; "
    "frame-ancestors 'none'; form-action 'none'";

inline constexpr std::uint64_t kMaxCount = 100000;

WindowConfig demo_window();

// echo {text} -> {text}; fail -> error; count {to, numbers: channel} -> to, after sending
// 0..to-1; offer_download {address} -> null, after the event browser-download; ask {text} ->
// the index of the button pressed or null; vanish -> the pool's unfinished-job error.
CommandHandler demo_commands(Runtime& runtime, WindowHost& host, Dialogs& dialogs);

}  // namespace orvane::desktop::host::demo
