#include "agent/job.hpp"

#include "core/utf8.hpp"
#include "guard/secret_guard.hpp"
#include "guard/terminal_text.hpp"

namespace orvane::agent {

namespace {

// At most `max_bytes`, not blank once Unicode white space is trimmed, no zero byte.
bool well_formed_command(std::string_view command) {
    return command.size() <= kMaxCommandBytes && !core::trim_white_space(command).empty() &&
           command.find('\0') == std::string_view::npos;
}

}  // namespace

Result<void> check_job(const Job& job) {
    if (job.task.size() > kMaxTaskBytes || core::trim_white_space(job.task).empty())
        return fail(std::string(kBadTask));
    if (auto clean = guard::find_secret(job.task); !clean)
        return clean;
    if (!job.verification)
        return {};
    if (well_formed_command(*job.verification))
        return fail(std::string(kNeedsSandbox));
    return fail(std::string(kBadVerification));
}

Result<TerminalResult> run_sandboxed(std::string_view command) {
    if (!well_formed_command(command))
        return fail(std::string(kBadCommand));
    // An isolated runner would run the command here and answer its TerminalResult.
    return fail(std::string(kNoSandbox));
}

std::string agent_summary_text(const AgentResult& result) {
    std::string text = guard::strip_control_chars(result.summary);
    if (!result.changed.empty()) {
        text += "\n\nИзменённые файлы\n";
        for (const auto& path : result.changed) {
            text += guard::strip_control_chars(path);
            text += '\n';
        }
    }
    switch (result.verification) {
    case Verification::skipped: text += "\nКоманда проверки не выполнялась для текущих файлов."; break;
    case Verification::passed: text += "\nКоманда проверки завершилась успешно."; break;
    case Verification::failed: text += "\nКоманда проверки завершилась с ошибкой."; break;
    }
    return text;
}

}  // namespace orvane::agent
