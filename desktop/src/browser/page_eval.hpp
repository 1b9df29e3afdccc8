// Runs one of the program's fixed page scripts in a preview window and brings back its
// answer within a time and size limit, without blocking a thread while it waits.
#pragma once
#include "core/result.hpp"
#include "desktop/host/window_host.hpp"

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::desktop::browser {

inline constexpr std::string_view kNoAnswerInTime = "Страница не ответила вовремя";
inline constexpr std::string_view kAnswerTooLarge = "Слишком большой фрагмент страницы";
inline constexpr std::string_view kChannelClosed = "channel closed";

// The script world the fixed scripts run in: the page's own objects (a replaced
// JSON.stringify, a setter defined on a prototype) are not seen there.
inline constexpr std::string_view kScriptWorld = "orvane-preview";

struct EvalLimits {
    std::chrono::milliseconds time{4000};  // from handing the script over to its answer
    std::size_t answer_bytes = 65'536;     // of the raw answer, quotes and escapes counted
};

// The script's answer: the decoded text when the raw answer (the JSON of the completion
// value) is a JSON string, else the raw answer as it stands. A script that failed in the page
// answers "null", so callers take their path for a malformed answer; a view that went away
// answers kChannelClosed; a request that reached no view, the host's error.
asio::awaitable<Result<std::string>> eval_in_preview(host::WindowHost& windows, std::string_view label,
                                                     std::string call_text, EvalLimits limits = {});

}  // namespace orvane::desktop::browser
