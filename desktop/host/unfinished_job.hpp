// The one answer of work that ended without a result, shared by the runtime and the dialogs
// without pulling the async runtime into every reader of it.
#pragma once
#include <string_view>

namespace orvane::desktop::host {

// The answer of blocking work that ended without a result (it threw or was abandoned), and of
// a dialog that went away unanswered.
inline constexpr std::string_view kJobUnfinished = "Операция не завершилась";

}  // namespace orvane::desktop::host
