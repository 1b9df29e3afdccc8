// The project terminal. There is no isolated runner on this platform, so nothing ever runs:
// `run_terminal` takes the project's operation slot, checks its request as a runner would
// need it and then says the terminal is not available; `terminal_available` says so at once.
#pragma once
#include "core/result.hpp"
#include "desktop/src/shell/local.hpp"

#include <cstddef>
#include <string_view>

namespace orvane::desktop::system {

inline constexpr std::string_view kBadScript = "Введите команду размером до 4 КиБ";
inline constexpr std::string_view kNoTerminal = "Изолированный терминал для этой платформы пока недоступен";
inline constexpr std::size_t kMaxScript = 4096;

inline constexpr bool terminal_available() { return false; }

// The job of `run_terminal`: always an error, the slot given back whatever it is.
Result<void> run_terminal_job(shell::Local& local, std::string_view script);

}  // namespace orvane::desktop::system
