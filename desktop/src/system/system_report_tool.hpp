// The one way the desktop program starts its own helper tools (here orvane-system-report, the
// performance report built beside it): from the program's own folder, with fixed arguments,
// the program's environment and working folder, a time limit and at most 32 KiB of output
// kept. Standard error is not read at all.
#pragma once
#include "core/result.hpp"
#include "desktop/src/shell/children.hpp"
#include "desktop/src/system/power.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::desktop::system {

inline constexpr std::string_view kNoProgramFolder = "Системная папка Windows недоступна";
inline constexpr std::string_view kToolTimedOut = "Диагностика Windows не ответила вовремя";
inline constexpr std::string_view kToolFailed = "Windows не выполнила действие. Проверьте права и настройки компьютера";
inline constexpr std::string_view kIncompleteReport = "Windows вернула неполный отчёт о быстродействии";

// The helper that prints the performance report, run without arguments.
inline constexpr std::string_view kReportTool = "orvane-system-report";

struct ToolLimits {
    std::size_t out_bytes = 32'768;
    std::chrono::milliseconds time = std::chrono::seconds(12);
};

// The folder the tools are taken from: the one that holds this program.
Result<std::filesystem::path> program_folder();

// Runs `folder`/`program` with `args` and answers its standard output: only when it exits
// with 0 and prints at most `limits.out_bytes`, which is all that is ever kept in memory.
Result<std::string> run_bundled_tool(shell::ChildRegistry& children, const std::filesystem::path& folder,
                                     std::string_view program, std::vector<std::string> args, ToolLimits limits = {});

// The report as printed, without the white space around it, when the bytes are one JSON
// document of any kind; else kIncompleteReport.
Result<std::string_view> check_performance_report(std::string_view bytes);

// The performance report and the power status as one JSON object {"data","power","power_error"}:
// the report exactly as the helper printed it, keys in its order, and the status or, when it
// cannot be read, the reason. Only a failed report fails the whole.
Result<std::string> diagnose_performance(shell::ChildRegistry& children, const std::filesystem::path& folder,
                                         ToolLimits tool_limits = {}, PowerLimits power_limits = {});

}  // namespace orvane::desktop::system
