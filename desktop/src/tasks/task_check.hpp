// A task as a whole: `task_test` runs the user's check command once every draft is closed
// and records whether it passed; `task_git` shows what changed in the project since the
// commit the task started from.
#pragma once
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/command_row.hpp"
#include "desktop/src/tasks/task_calls.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::desktop::tasks {

inline constexpr std::string_view kCloseDraftsFirst = "Сначала примите или отклоните черновики задачи";
inline constexpr std::string_view kNoTaskBase = "Для этой задачи сохранённые изменения Git недоступны";

// The check command's run as the page reads it.
struct TerminalResult {
    std::optional<std::int32_t> exit_code;  // none when the process ended without one
    bool timed_out = false;
    std::string output;               // the kept output
    std::uint64_t omitted_lines = 0;  // output lines left out of `output`
};

constexpr auto json_shape(core::json::Of<TerminalResult>) {
    using core::json::field;
    return core::json::record<TerminalResult>("struct TerminalResult", field("exit_code", &TerminalResult::exit_code),
                                              field("timed_out", &TerminalResult::timed_out),
                                              field("output", &TerminalResult::output),
                                              field("omitted_lines", &TerminalResult::omitted_lines));
}

struct TestArgs {
    std::string project;
    std::uint64_t id = 0;
    std::string script;
};

constexpr auto json_shape(core::json::Of<TestArgs>) {
    using core::json::field;
    return commands::args_record<TestArgs>("struct TestArgs", field("project", &TestArgs::project),
                                           field("id", &TestArgs::id), field("script", &TestArgs::script));
}

Result<commands::JsonText> task_test(commands::CommandContext& context, host::Invocation& call, TestArgs args);

// Takes no slot, so it answers while a run or another operation goes on.
asio::awaitable<Result<commands::JsonText>> task_git(commands::CommandContext& context, host::Invocation& call,
                                                     TaskArgs args);

}  // namespace orvane::desktop::tasks
