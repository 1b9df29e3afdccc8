// The interactive session: a read-and-answer loop on the terminal with slash commands and a
// conversation history that is trimmed so requests stay bounded.
#pragma once
#include "api/records.hpp"
#include "cli/command_line.hpp"
#include "core/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::cli {

inline constexpr std::string_view kSessionHelp =
    "/план — составить план · /сжать — сократить контекст · /выход — выйти";
inline constexpr std::string_view kPlanPrefix =
    "Составь план работы. Не утверждай, что изменения уже внесены. Задача: ";

// What one line typed at the prompt asks for.
struct SessionLine {
    enum class Kind { nothing, exit, help, compact, plan_hint, send };
    Kind kind = Kind::nothing;
    std::string text;  // with Kind::send: the message to send
};

// `line` as read, without its line break.
SessionLine classify_session_line(std::string_view line);

// "/сжать": a history of 9 or more messages keeps its first 2 and last 6.
void compact_history(std::vector<api::Message>& history);
// Before each turn: a history of 64 or more messages keeps its first 2 and last 16.
void trim_history(std::vector<api::Message>& history);

Result<void> run_session(const Args& args);

}  // namespace orvane::cli
