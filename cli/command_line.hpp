// The command line of `orvane`: the options, subcommands and Russian aliases, the help
// display and the parser's own messages. The definition is a table (command_line.cpp);
// one small parser reads it, so the help and the parsing can never disagree.
#pragma once
#include "api/records.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::cli {

enum class OutputFormat { text, json };

namespace command {
struct Login {
    bool no_browser = false;
};
struct Logout {};
struct Account {};
struct Models {};
struct Daemon {};
struct Status {};
struct Worktrees {};
struct Mcp {
    std::string address;
    std::optional<std::string> resource;
    std::optional<std::string> token_env;
};
struct Read {
    std::string path;
};
struct Outline {
    std::string path;
};
struct Search {
    std::string text;
};
struct Run {
    std::string script;
    bool workspace_write = false;
};
struct Agent {
    std::string task;
    bool write = false;
    std::optional<std::string> verify;
};
struct Files {};
}  // namespace command

using Commands = std::variant<command::Login, command::Logout, command::Account, command::Models, command::Daemon,
                              command::Status, command::Worktrees, command::Mcp, command::Read, command::Outline,
                              command::Search, command::Run, command::Agent, command::Files>;

// The parsed command line. Paths are kept as the raw bytes the user gave.
struct Args {
    std::optional<std::string> prompt;
    OutputFormat output_format = OutputFormat::text;
    std::string workspace = ".";
    std::vector<std::string> file;
    api::Role role = api::Role::coder;
    std::optional<std::string> profile;
    std::optional<std::string> worktree;
    bool trust_project = false;
    std::optional<Commands> subcommand;
};

// Why parsing stopped without `Args`: a help or version display (standard output, status 0)
// or a refusal (standard error, status 2). `text` is complete, line feeds included.
struct ParseStop {
    std::string text;
    int status = 0;
    bool to_stdout() const { return status == 0; }
};

// `program` is the name shown in usage lines (the file name of argv[0]).
std::variant<Args, ParseStop> parse_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace orvane::cli
