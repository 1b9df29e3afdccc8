/*
 * Answers a terminal request with the first refusal that applies, and one that passes every check
 * with `kNoTerminal`.
 */
#include "desktop/src/system/terminal.hpp"

#include "core/utf8.hpp"
#include "desktop/src/projects/project_idle.hpp"

namespace orvane::desktop::system {

Result<void> run_terminal_job(shell::Local& local, std::string_view script) {
    auto operation = projects::begin_project_operation(local, projects::TerminalOperation{});
    if (!operation)
        return std::unexpected(operation.error());
    {
        // The braces drop the project lock before the script is checked; `operation`, declared
        // outside them, keeps the slot until the return.
        auto project = local.project.lock();
        if (!project)
            return std::unexpected(project.error());
        if (!**project)
            return fail(std::string(shell::kNoProject));
    }
    // Length and NUL on the script as received; blankness on its trimmed form.
    if (script.size() > kMaxScript || script.find('\0') != script.npos || core::trim_white_space(script).empty())
        return fail(std::string(kBadScript));
    return fail(std::string(kNoTerminal));
}

}  // namespace orvane::desktop::system
