// The entry of `orvane`: parse the command line, run the command, turn its outcome into
// the exit status. A refusal of the parser never reaches run_command; a failure of the
// command is printed here, once, as text on standard error or as {"error": ...} on
// standard output in JSON mode.
#include "cli/command_line.hpp"
#include "cli/dispatch.hpp"
#include "cli/output.hpp"
#include "core/json_writer.hpp"
#include "guard/terminal_text.hpp"
#include "platform/signals.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string program_name(const char* argv0) {
    std::string_view path = argv0 ? argv0 : "orvane";
    if (auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return path.empty() ? "orvane" : std::string(path);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = cli::parse_command_line(program_name(argc > 0 ? argv[0] : nullptr), arguments);
    if (auto* stop = std::get_if<cli::ParseStop>(&parsed)) {
        // Refusals quote the arguments, which may hold control characters.
        const std::string text = guard::strip_control_chars(stop->text);
        (void)(stop->to_stdout() ? cli::write_out(text) : cli::write_err(text));
        return stop->status;
    }
    // A reader that goes away (orvane files | head) makes a write fail instead of ending us.
    platform::ignore_sigpipe();
    // Ended by Ctrl+C, `timeout` or a supervisor, the command takes the programs it runs
    // (Git for worktrees, the browser opener) with it.
    platform::end_children_with_program();
    auto& args = std::get<cli::Args>(parsed);
    const bool json = args.output_format == cli::OutputFormat::json;

    auto outcome = cli::run_command(std::move(args));
    std::fflush(stdout);
    if (outcome)
        return 0;
    if (outcome.error().exit_code)
        return *outcome.error().exit_code & 0xFF;

    const std::string text = guard::strip_control_chars(outcome.error().text);
    if (json) {
        std::string object = "{\"error\":";
        core::json::write_string(object, text);
        (void)cli::print_json(object + "}");
    } else {
        (void)cli::write_err(text + "\n");
    }
    return 1;
}
