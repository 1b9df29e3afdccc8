/*
 * Checks parse_command_line from outside, feeding it word lists and looking at the Args or
 * ParseStop that comes back. The helpers parsed and stopped unwrap the result and record a failure
 * when the other kind arrives, so each call states the outcome it expects. Refusals are compared
 * by fragments in one table, help by its beginnings, endings and rows, where the column padding
 * counts. The program name is fixed to "orvane", which the expected usage lines repeat.
 */
#include "cli/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane::cli {
namespace {

using ::testing::HasSubstr;

std::variant<Args, ParseStop> parse(std::vector<std::string> words) { return parse_command_line("orvane", words); }

// ADD_FAILURE records the failure without leaving the function, so a default Args goes back and
// the test carries on; the printed refusal tells why parsing stopped.
Args parsed(std::vector<std::string> words) {
    auto result = parse(words);
    if (auto* stop = std::get_if<ParseStop>(&result)) {
        ADD_FAILURE() << "refused: " << stop->text;
        return {};
    }
    return std::get<Args>(result);
}

ParseStop stopped(std::vector<std::string> words) {
    auto result = parse(words);
    if (std::holds_alternative<Args>(result)) {
        ADD_FAILURE() << "accepted";
        return {};
    }
    return std::get<ParseStop>(result);
}

// These values come from the initializers of Args, not from the defaults printed in the help.
TEST(CommandLine, NoArgumentsGiveTheDefaults) {
    Args args = parsed({});
    EXPECT_FALSE(args.prompt);
    EXPECT_EQ(args.output_format, OutputFormat::text);
    EXPECT_EQ(args.workspace, ".");
    EXPECT_TRUE(args.file.empty());
    EXPECT_EQ(args.role, api::Role::coder);
    EXPECT_FALSE(args.subcommand);
}

TEST(CommandLine, AliasesAndNamesAreInterchangeable) {
    Args args = parsed({"--формат", "текст", "--роль", "быстро", "-p", "вопрос", "--file", "a.txt", "--файл", "b.txt",
                        "--проект", "/tmp/x"});
    EXPECT_EQ(args.output_format, OutputFormat::text);
    EXPECT_EQ(args.role, api::Role::fast);
    EXPECT_EQ(args.prompt, "вопрос");
    EXPECT_EQ(args.file, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(args.workspace, "/tmp/x");

    EXPECT_EQ(parsed({"--role=код"}).role, api::Role::coder);
    EXPECT_EQ(parsed({"--output-format", "json"}).output_format, OutputFormat::json);
    EXPECT_EQ(parsed({"--запрос=x"}).prompt, "x");

    // The options may come before the task word, and "make test" is one argument, so it stays one
    // value.
    Args agent = parsed({"агент", "--правки", "--проверка", "make test", "почини"});
    auto* command = std::get_if<command::Agent>(&*agent.subcommand);
    // Ends the test on a null pointer, which the lines below dereference.
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->write);
    EXPECT_EQ(command->verify, "make test");
    EXPECT_EQ(command->task, "почини");

    Args mcp = parsed({"mcp", "https://h/mcp", "--ресурс", "file:///a", "--токен-из", "TOKEN"});
    auto* m = std::get_if<command::Mcp>(&*mcp.subcommand);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->address, "https://h/mcp");
    EXPECT_EQ(m->resource, "file:///a");
    EXPECT_EQ(m->token_env, "TOKEN");
}

// --file is repeatable and the parser sets no limit on it, so all nine values must arrive.
TEST(CommandLine, NineFilesAreTheParsersBusinessNot) {
    std::vector<std::string> words{"-p", "q"};
    for (int i = 0; i < 9; ++i) {
        words.push_back("--file");
        words.push_back("f" + std::to_string(i));
    }
    EXPECT_EQ(parsed(words).file.size(), 9u);
}

TEST(CommandLine, RefusalsGoToStandardErrorWithStatusTwo) {
    struct Case {
        std::vector<std::string> words;
        std::string fragment;
    };
    // Rows cover both levels. --проект belongs to the top command and -V needs has_version, so
    // after the agent command both are unknown. --write is a flag and appears bare in its message,
    // while --prompt carries its <ЗАДАЧА>.
    const Case cases[] = {
        {{"--output-format", "JSON"},
         "invalid value 'JSON' for '--output-format <ФОРМАТ>'\n  [possible values: text, json]"},
        {{"--role", "Coder"}, "[possible values: architect, coder, fast]"},
        {{"--file", "a"}, "the following required arguments were not provided:\n  --prompt <ЗАДАЧА>"},
        {{"--worktree", "b", "-p", "x"}, "--trust-project"},
        {{"агент", "--проект", ".", "x"}, "unexpected argument '--проект' found"},
        {{"agent", "-V", "x"}, "unexpected argument '-V' found"},
        {{"mcp"}, "the following required arguments were not provided:\n  <АДРЕС>"},
        {{"search", "two", "words"}, "unexpected argument 'words' found"},
        {{"agent", "--write", "--write", "x"}, "'--write' cannot be used multiple times"},
        {{"-p", "a", "-p", "b"}, "'--prompt <ЗАДАЧА>' cannot be used multiple times"},
        {{"--trust-project", "--trust-project"}, "cannot be used multiple times"},
        {{"-p"}, "a value is required for '--prompt <ЗАДАЧА>' but none was supplied"},
        {{"--bogus"}, "unexpected argument '--bogus' found"},
        {{"frobnicate"}, "unrecognized subcommand 'frobnicate'"},
        {{"login", "--no-browser=yes"}, "unexpected value 'yes'"},
        {{"-p", "\xff"}, "invalid UTF-8"},
    };
    for (const auto& c : cases) {
        ParseStop stop = stopped(c.words);
        EXPECT_EQ(stop.status, 2) << c.fragment;
        EXPECT_FALSE(stop.to_stdout());
        EXPECT_THAT(stop.text, HasSubstr(c.fragment));
        EXPECT_TRUE(stop.text.starts_with("error: ")) << stop.text;
    }
}

// A \xff byte is refused for -p in the table above but kept here, because Kind::path skips the
// UTF-8 check, for an option as well as for a positional word.
TEST(CommandLine, PathsMayBeAnyBytes) {
    EXPECT_EQ(parsed({"--проект", "dir\xff"}).workspace, "dir\xff");
    auto read = parsed({"read", "f\xfe"});
    EXPECT_EQ(std::get<command::Read>(*read.subcommand).path, "f\xfe");
}

// The accepted counterpart of the refused `--worktree b -p x`: kRequires ties worktree to
// trust_project.
TEST(CommandLine, WorktreeWithTrust) {
    Args args = parsed({"--worktree", "feature", "--trust-project", "-p", "x"});
    EXPECT_EQ(args.worktree, "feature");
    EXPECT_TRUE(args.trust_project);
}

TEST(CommandLine, HelpAndVersion) {
    const std::string top = stopped({"--help"}).text;
    EXPECT_EQ(stopped({"-h"}).text, top);
    EXPECT_EQ(stopped({"--справка"}).text, top);
    EXPECT_EQ(stopped({"help"}).text, top);
    EXPECT_EQ(stopped({"--help"}).status, 0);
    EXPECT_TRUE(top.starts_with(
        "Orvane CLI — работа с кодом и текстом\n\nИспользование: orvane [OPTIONS] [КОМАНДА]\n\nКоманды:\n"));
    EXPECT_TRUE(
        top.ends_with("\n\nПример: orvane --проект . агент \"Найди причину ошибки\"\n"
                      "Справка по агенту: orvane агент --справка\n"));
    // The host is cut from product::kDevicePage by site_domain, so this row changes with that
    // constant.
    EXPECT_THAT(top, HasSubstr("  login      Подключить аккаунт orvane.example [aliases: вход]\n"));
    EXPECT_THAT(top, HasSubstr("  help       Print this message or the help of the given subcommand(s)\n\nOptions:\n"));
    EXPECT_THAT(top, HasSubstr("      --output-format <ФОРМАТ>  Формат результата [default: text] [possible values: "
                               "text, json] [aliases: --формат]\n"));
    EXPECT_THAT(top, HasSubstr("  -p, --prompt <ЗАДАЧА>"));
    // The widest label, --output-format with its value name and four leading spaces, counts 28
    // columns and `-V, --version` counts 13, so 28 - 13 + 2 = 17 spaces follow. Counted in bytes
    // the widest would be 34 and the row would shift.
    EXPECT_THAT(top, HasSubstr("  -V, --version                 Print version"));

    const std::string agent = stopped({"агент", "--справка"}).text;
    EXPECT_EQ(stopped({"help", "агент"}).text, agent);
    EXPECT_TRUE(agent.starts_with(
        "Выполнить многошаговую задачу в выбранном проекте\n\nИспользование: orvane agent [OPTIONS] <ЗАДАЧА>\n"));
    EXPECT_TRUE(
        agent.ends_with("\n\nПо умолчанию агент читает файлы. Для изменений передайте --правки.\n"
                        "Пример: orvane --проект . агент --правки \"Исправь опечатку в документации\"\n"));
    EXPECT_THAT(agent, ::testing::Not(HasSubstr("--version")));
    // files has neither a positional nor a closing text, so an empty section that still left a
    // blank line would show up here.
    EXPECT_THAT(stopped({"files", "-h"}).text, ::testing::Not(HasSubstr("\n\n\n")));

    ParseStop version = stopped({"-V"});
    // Follows product::kClientVersion and must change with it. The name is the top command's own,
    // not the `program` argument.
    EXPECT_EQ(version.text, "orvane 0.1.8\n");
    EXPECT_EQ(version.status, 0);
}

}  // namespace
}  // namespace orvane::cli
