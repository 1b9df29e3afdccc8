/*
 * Reads lines from standard input in a loop, handles slash commands locally and sends other text
 * to the model together with the history. A question joins the history before the request and
 * stays only if an answer follows, so between turns the history grows by pairs. Failed requests
 * are printed and the loop goes on; a failed read or prompt write ends the session with an error.
 */
#include "cli/session.hpp"

#include "api/api_client.hpp"
#include "api/chat.hpp"
#include "cli/ask.hpp"
#include "cli/output.hpp"
#include "core/utf8.hpp"
#include "guard/terminal_text.hpp"

#include <iostream>

namespace orvane::cli {
namespace {

// Keeps the first `head` and the last `tail` messages of a history of `threshold` or more.
void keep_ends(std::vector<api::Message>& history, std::size_t threshold, std::size_t head, std::size_t tail) {
    // `head` plus `tail` must not exceed `threshold`, or the two ends of the erased range would
    // cross. With 9 messages, 2 and 6 erase just the third.
    if (history.size() < threshold)
        return;
    history.erase(history.begin() + static_cast<std::ptrdiff_t>(head),
                  history.end() - static_cast<std::ptrdiff_t>(tail));
}

std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix))
        return std::nullopt;
    return line.substr(prefix.size());
}

// One line of standard input without its line feed; none at end of input.
Result<std::optional<std::string>> read_line() {
    std::string line;
    // getline also fails at a plain end of input; bad() tells a real read error from it. A last
    // line without a line feed is still returned.
    if (!std::getline(std::cin, line)) {
        if (std::cin.bad())
            return fail("Не удалось прочитать стандартный ввод");
        return std::optional<std::string>();
    }
    if (!core::is_valid_utf8(line))
        return fail("stream did not contain valid UTF-8");
    return std::optional<std::string>(std::move(line));
}

}  // namespace

SessionLine classify_session_line(std::string_view line) {
    using Kind = SessionLine::Kind;
    // getline drops only the line feed, so input with CRLF line ends leaves a carriage return.
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    line = core::trim_white_space(line);
    if (line.empty())
        return {};
    // Commands must match the whole trimmed line: "/exit now" is no command and is sent as a
    // message.
    if (line == "/exit" || line == "/выход")
        return {Kind::exit, {}};
    if (line == "/help" || line == "/справка")
        return {Kind::help, {}};
    if (line == "/compact" || line == "/сжать")
        return {Kind::compact, {}};
    if (line == "/plan" || line == "/план")
        return {Kind::plan_hint, {}};
    // The space in the prefix separates the command from its task. A bare "/plan " was trimmed and
    // caught above, so the task is not empty here; further spaces stay in it.
    for (std::string_view command : {"/план ", "/plan "}) {
        if (auto task = after(line, command))
            return {Kind::send, std::string(kPlanPrefix) + std::string(*task)};
    }
    return {Kind::send, std::string(line)};
}

// Both calls remove an even number from a history of pairs, so questions stay with their answers:
// 10 messages become 8, and 64 become 18.
void compact_history(std::vector<api::Message>& history) { keep_ends(history, 9, 2, 6); }
void trim_history(std::vector<api::Message>& history) { keep_ends(history, 64, 2, 16); }

Result<void> run_session(const Args& args) {
    if (auto ok = write_out("Orvane CLI · /справка — команды\n" + std::string(kSessionHelp) + "\n"); !ok)
        return ok;
    const api::ApiAgent agent = api::build_api_agent();
    std::vector<api::Message> history;
    for (;;) {
        if (auto ok = write_out("› "); !ok)
            return ok;
        auto line = read_line();
        if (!line)
            return std::unexpected(line.error());
        // End of input ends the session as success, like /exit.
        if (!*line)
            return {};
        SessionLine input = classify_session_line(**line);
        switch (input.kind) {
        case SessionLine::Kind::nothing: continue;
        case SessionLine::Kind::exit: return {};
        // A failed write is dropped here; the next prompt goes to the same stream and reports its
        // own failure.
        case SessionLine::Kind::help: (void)write_out(std::string(kSessionHelp) + "\n"); continue;
        case SessionLine::Kind::compact: compact_history(history); continue;
        case SessionLine::Kind::plan_hint: (void)write_err("Введите /план и описание задачи\n"); continue;
        case SessionLine::Kind::send: break;
        }
        // Trimming comes before the new question is added, so the question is not counted and
        // cannot be removed.
        trim_history(history);
        history.push_back(api::user_message(std::move(input.text)));
        // Answers are asked for as text whatever output format the command line names.
        auto answer = ask_and_print(agent, history, args.role, args.profile, OutputFormat::text);
        if (answer) {
            history.push_back({"assistant", std::move(answer->text)});
        } else {
            // Takes back the unanswered question, so the next turn does not send two user messages
            // in a row.
            history.pop_back();
            (void)write_err("\n" + guard::strip_control_chars(answer.error().text) + "\n");
        }
    }
}

}  // namespace orvane::cli
