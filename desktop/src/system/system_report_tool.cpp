/*
 * Runs a helper program from the program's own folder and joins its JSON report with the power
 * status. `diagnose_performance` leads: `run_bundled_tool` yields the raw output,
 * `check_performance_report` trims it, and only then is the power status read. A failure in the
 * first two steps ends the call with its own text.
 */
#include "desktop/src/system/system_report_tool.hpp"

#include "core/json.hpp"
#include "platform/program_lookup.hpp"

namespace orvane::desktop::system {

Result<std::filesystem::path> program_folder() {
    auto self = platform::current_executable();
    if (!self || !self->has_parent_path())
        return fail(std::string(kNoProgramFolder));
    return self->parent_path();
}

Result<std::string> run_bundled_tool(shell::ChildRegistry& children, const std::filesystem::path& folder,
                                     std::string_view program, std::vector<std::string> args, ToolLimits limits) {
    platform::Command command{.program = folder / program,
                              .args = std::move(args),
                              .env = platform::Environment::inherit(),
                              .err = platform::Output::discard,
                              .out_limit = limits.out_bytes,
                              .timeout = limits.time,
                              .new_session = true};
    // Output past the limit is read and dropped as it comes, so a tool that prints without end
    // costs no memory and still reaches its exit, which is then refused.
    auto ran = children.run(command);
    if (!ran)
        return std::unexpected(ran.error());
    // Tested before the exit status, since a tool stopped at the limit has no successful exit and
    // would otherwise be reported as `kToolFailed`.
    if (ran->timed_out)
        return fail(std::string(kToolTimedOut));
    // With the default limit 32,768 bytes pass; one more sets `cut`, and the output is refused
    // even after exit 0.
    if (!ran->exit.success() || ran->out.cut)
        return fail(std::string(kToolFailed));
    return std::move(ran->out.bytes);
}

Result<std::string_view> check_performance_report(std::string_view bytes) {
    // Parsed only to learn whether it is valid; the parsed value is dropped and the original bytes
    // are kept.
    if (!core::json::parse(bytes))
        return fail(std::string(kIncompleteReport));
    constexpr std::string_view kJsonSpace = " \t\n\r";
    bytes.remove_prefix(std::min(bytes.size(), bytes.find_first_not_of(kJsonSpace)));
    // For `{"a":1}` and CR LF, 9 bytes, the last other byte is at 6, so 9 - 7 = 2 bytes go. The
    // result is a view into the caller's bytes, which must outlive it.
    bytes.remove_suffix(bytes.size() - (bytes.find_last_not_of(kJsonSpace) + 1));
    return bytes;
}

Result<std::string> diagnose_performance(shell::ChildRegistry& children, const std::filesystem::path& folder,
                                         ToolLimits tool_limits, PowerLimits power_limits) {
    auto printed = run_bundled_tool(children, folder, kReportTool, {}, tool_limits);
    if (!printed)
        return std::unexpected(printed.error());
    auto report = check_performance_report(*printed);
    if (!report)
        return std::unexpected(report.error());
    auto power = read_power_status(power_limits);
    // An unreadable power status gives `"power":null` and the reason as a quoted string; otherwise
    // `power_error` is null.
    return "{\"data\":" + std::string(*report) + ",\"power\":" + (power ? core::json::compact(*power) : "null") +
           ",\"power_error\":" + (power ? "null" : core::json::compact(power.error().text)) + "}";
}

}  // namespace orvane::desktop::system
