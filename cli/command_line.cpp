/*
 * Turns one run's arguments into an Args, or into the text and exit status of a ParseStop. The
 * option and command tables drive both the help text and the parser. Parser::run reads top-level
 * options until a bare word names a subcommand, reads that subcommand's arguments from the same
 * index, checks what is required and passes the collected strings to build_args. Values travel in
 * a Parsed keyed by option id, so an id must be spelled alike in the tables, in kRequires and in
 * build_args.
 */
#include "cli/command_line.hpp"

#include "core/product.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <span>

namespace orvane::cli {
namespace {

// ---------------------------------------------------------------------------------------
// The definition.

struct ValueChoice {
    // The canonical spelling. The parser replaces an accepted alias with it, so `--роль быстро` is
    // stored as "fast" and build_args compares canonical names only.
    std::string_view name;
    std::string_view alias;  // empty: none
};

constexpr std::array<ValueChoice, 2> kOutputFormats{{{"text", "текст"}, {"json", ""}}};
// These names must equal what api::role_name returns, since build_args finds the enum value by
// comparing the two; a name without a match would leave Args::role at coder.
constexpr std::array<ValueChoice, 3> kRoles{{{"architect", "архитектура"}, {"coder", "код"}, {"fast", "быстро"}}};

// Decides how an argument is read. A flag takes no value, the other kinds take one. Text and
// choice values must be valid UTF-8, while a path passes as raw bytes because file names need not
// be UTF-8. A choice is also looked up in the option's list.
enum class Kind { flag, text, path, choice };

struct OptionSpec {
    // Key into Parsed::values, not something the user types. It has underscores where long_name
    // has dashes: "output_format" against "output-format".
    std::string_view id;
    std::string_view long_name;  // without the dashes
    char short_name = 0;
    std::string_view alias;       // a second long name, without the dashes
    std::string_view value_name;  // empty for a flag
    std::string_view help;
    Kind kind = Kind::flag;
    std::span<const ValueChoice> choices = {};
    // Printed in the help as `[default: ...]` and read nowhere else. The value in force when the
    // option is absent comes from the initializers of Args, so the two must change together, as
    // with "." and Args::workspace.
    std::string_view default_value = {};
    bool repeatable = false;
};

struct CommandSpec {
    std::string_view name;
    std::string_view alias;
    // Owned, unlike the views beside it, because login's text is put together at run time; the
    // views in the tables point at literals.
    std::string about;
    std::string_view after_help = {};
    // Empty when the command takes no word. When set, the word is required: run() refuses a
    // command line without it and parse_level accepts no second one.
    std::string_view positional_id = {};
    std::string_view positional_value_name = {};
    Kind positional_kind = Kind::text;
    std::vector<OptionSpec> options = {};
    bool has_version = false;
};

// Kept out of the command tables and appended by options_with_help, so a command without options
// of its own still accepts --help, yet shows no [OPTIONS] in its usage line.
const OptionSpec kHelpOption{"help", "help", 'h', "справка", "", "Показать справку"};
const OptionSpec kVersionOption{"version", "version", 'V', "", "", "Print version"};

std::string_view site_domain() {
    std::string_view page = product::kDevicePage;
    if (auto scheme = page.find("://"); scheme != std::string_view::npos)
        page.remove_prefix(scheme + 3);
    return page.substr(0, page.find('/'));
}

// The order here is the order of the help's command list. build_args picks the result type by
// `name`, so a new entry also needs a branch there; without one the command would parse but leave
// Args::subcommand empty, as if none had been given.
std::vector<CommandSpec> make_subcommands() {
    std::vector<CommandSpec> list;
    auto add = [&](CommandSpec spec) { list.push_back(std::move(spec)); };
    add({"login",
         "вход",
         "Подключить аккаунт " + std::string(site_domain()),
         {},
         {},
         {},
         Kind::text,
         {{"no_browser", "no-browser", 0, "без-браузера", "", "Вывести адрес подтверждения без запуска браузера"}}});
    add({"logout", "выход", "Выйти из аккаунта и отозвать ключ устройства"});
    add({"account", "баланс", "Показать баланс и состояние аккаунта"});
    add({"models", "модели", "Показать доступные профили и модели"});
    add({"daemon", "", "Запустить локальный фоновый процесс"});
    add({"status", "статус", "Проверить состояние фонового процесса"});
    add({"worktrees", "", "Показать рабочие деревья Git"});
    add({"mcp",
         "",
         "Показать каталог MCP или прочитать указанный ресурс",
         {},
         "address",
         "АДРЕС",
         Kind::text,
         {{"resource", "resource", 0, "ресурс", "URI", "", Kind::text},
          {"token_env", "token-env", 0, "токен-из", "ПЕРЕМЕННАЯ", "", Kind::text}}});
    add({"read", "прочитать", "Прочитать файл проекта", {}, "path", "ПУТЬ", Kind::path});
    add({"outline", "структура", "Показать функции и другие объявления в файле", {}, "path", "ПУТЬ", Kind::path});
    add({"search", "поиск", "Найти текст в файлах проекта", {}, "text", "ТЕКСТ", Kind::text});
    add({"run",
         "выполнить",
         "Выполнить локальную команду в Linux-песочнице",
         {},
         "script",
         "КОМАНДА",
         Kind::text,
         {{"workspace_write", "workspace-write", 0, "запись", "", "Разрешить запись в выбранную папку проекта"}}});
    add({"agent",
         "агент",
         "Выполнить многошаговую задачу в выбранном проекте",
         "По умолчанию агент читает файлы. Для изменений передайте --правки.\n"
         "Пример: orvane --проект . агент --правки \"Исправь опечатку в документации\"",
         "task",
         "ЗАДАЧА",
         Kind::text,
         {{"write", "write", 0, "правки", "", "Разрешить правки файлов для этой задачи"},
          {"verify", "verify", 0, "проверка", "КОМАНДА", "Ваша команда проверки в Linux-песочнице", Kind::text}}});
    add({"files", "файлы", "Показать список файлов проекта"});
    return list;
}

CommandSpec make_top_command() {
    CommandSpec top{"orvane", "", "Orvane CLI — работа с кодом и текстом",
                    "Пример: orvane --проект . агент \"Найди причину ошибки\"\n"
                    "Справка по агенту: orvane агент --справка"};
    // The choice spans point at kOutputFormats and kRoles, which have static storage, so copies of
    // these specs stay valid.
    top.options = {
        {"prompt", "prompt", 'p', "запрос", "ЗАДАЧА", "Отправить один запрос", Kind::text},
        {"output_format", "output-format", 0, "формат", "ФОРМАТ", "Формат результата", Kind::choice, kOutputFormats,
         "text"},
        {"workspace", "workspace", 0, "проект", "ПАПКА", "Папка проекта", Kind::path, {}, "."},
        {"file", "file", 0, "файл", "ПУТЬ", "Приложить файл к запросу", Kind::path, {}, {}, true},
        {"role", "role", 0, "роль", "РОЛЬ", "Роль модели", Kind::choice, kRoles, "coder"},
        {"profile", "profile", 0, "", "ПРОФИЛЬ", "Профиль подбора модели", Kind::text},
        {"worktree", "worktree", 0, "", "ВЕТКА", "Создать отдельное рабочее дерево Git", Kind::text},
        {"trust_project", "trust-project", 0, "", "", "Подтвердить доверие к настройкам Git в этом проекте"},
    };
    top.has_version = true;
    return top;
}

// Requirements between options of the top command: (option, what it requires).
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRequires{
    {{"file", "prompt"}, {"worktree", "trust_project"}}};

constexpr std::string_view kHelpCommandAbout = "Print this message or the help of the given subcommand(s)";

// ---------------------------------------------------------------------------------------
// The help display.

size_t display_width(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per code
    // point: "текст" is 10 bytes but counts 5. Padding by size() would push rows with Cyrillic
    // value names out of line.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string option_label(const OptionSpec& option) {
    // Four spaces stand in for `-p, ` so that the long names line up with or without a short one.
    std::string label = option.short_name ? std::string("-") + option.short_name + ", " : "    ";
    label += "--";
    label += option.long_name;
    if (!option.value_name.empty()) {
        label += " <";
        label += option.value_name;
        label += '>';
    }
    return label;
}

// Builds the right-hand column: help text, default, possible values, alias. The separating space
// is added only after existing text, so --resource, whose help is empty, starts directly with
// `[aliases: --ресурс]`.
std::string option_help(const OptionSpec& option) {
    std::string help(option.help);
    auto annotate = [&](std::string note) {
        if (!help.empty())
            help += ' ';
        help += note;
    };
    if (!option.default_value.empty())
        annotate("[default: " + std::string(option.default_value) + "]");
    if (!option.choices.empty()) {
        std::string names;
        for (const auto& choice : option.choices)
            names += (names.empty() ? "" : ", ") + std::string(choice.name);
        annotate("[possible values: " + names + "]");
    }
    if (!option.alias.empty())
        annotate("[aliases: --" + std::string(option.alias) + "]");
    return help;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

// The first pass finds the widest left cell, the second pads each row to it plus two columns. With
// `worktrees` (9) the widest command, `login` (5) gets 9 - 5 + 2 = 6 spaces.
std::string render_section(std::string_view heading, const Rows& rows) {
    size_t width = 0;
    for (const auto& [left, right] : rows)
        width = std::max(width, display_width(left));
    std::string out(heading);
    out += ":\n";
    for (const auto& [left, right] : rows) {
        std::string line = "  " + left;
        if (!right.empty())
            line += std::string(width - display_width(left) + 2, ' ') + right;
        out += line;
        out += '\n';
    }
    // Drops the last line feed, since render_help puts the blank lines between sections itself.
    // There is one to drop even without rows, as the heading ends with it.
    out.pop_back();
    return out;
}

std::vector<OptionSpec> options_with_help(const CommandSpec& command) {
    std::vector<OptionSpec> options = command.options;
    options.push_back(kHelpOption);
    if (command.has_version)
        options.push_back(kVersionOption);
    return options;
}

// `top` swaps the command's own name for a trailing [КОМАНДА]. The canonical name is printed even
// if the user typed the alias, so `агент` yields `orvane agent [OPTIONS] <ЗАДАЧА>`.
std::string usage(std::string_view program, const CommandSpec& command, bool top) {
    std::string line(program);
    if (!top) {
        line += ' ';
        line += command.name;
    }
    if (!command.options.empty())
        line += " [OPTIONS]";
    if (!command.positional_id.empty())
        line += " <" + std::string(command.positional_value_name) + ">";
    if (top)
        line += " [КОМАНДА]";
    return line;
}

// A non-null `subcommands` marks the top command: it adds the command list and converts to `true`
// for usage(). Blank lines are added only between pieces that exist, so a command without a
// positional or after_help leaves no gap.
std::string render_help(std::string_view program, const CommandSpec& command,
                        const std::vector<CommandSpec>* subcommands) {
    std::string out = command.about + "\n\nИспользование: " + usage(program, command, subcommands) + "\n\n";
    std::vector<std::string> sections;
    if (subcommands) {
        Rows rows;
        for (const auto& sub : *subcommands) {
            std::string about = sub.about;
            if (!sub.alias.empty())
                about += " [aliases: " + std::string(sub.alias) + "]";
            rows.emplace_back(std::string(sub.name), about);
        }
        // `help` is not in the table, as parse_level handles the word itself, so its row is added
        // by hand.
        rows.emplace_back("help", std::string(kHelpCommandAbout));
        sections.push_back(render_section("Команды", rows));
    }
    if (!command.positional_id.empty())
        sections.push_back(render_section("Arguments", {{"<" + std::string(command.positional_value_name) + ">", ""}}));
    Rows option_rows;
    for (const auto& option : options_with_help(command))
        option_rows.emplace_back(option_label(option), option_help(option));
    sections.push_back(render_section("Options", option_rows));
    for (size_t i = 0; i < sections.size(); ++i)
        out += (i ? "\n\n" : "") + sections[i];
    if (!command.after_help.empty()) {
        out += "\n\n";
        out += command.after_help;
    }
    out += '\n';
    return out;
}

// ---------------------------------------------------------------------------------------
// Parsing.

struct Parsed {
    // A missing key means the option was not given. A flag stores one empty string, which makes
    // its second use detectable. The keys are views of the ids, which are literals, so they
    // outlive the temporary option list they are taken from.
    std::map<std::string_view, std::vector<std::string>> values;  // by option id
    std::optional<std::string> positional;
};

// Serves a single call: program_ and args_ refer to the caller's data, which must stay alive until
// run() returns, while the result owns its strings. subcommands_ does not change after
// construction, which keeps the pointers from find_subcommand valid.
class Parser {
public:
    Parser(std::string_view program, const std::vector<std::string>& arguments)
        : program_(program), args_(arguments), top_(make_top_command()), subcommands_(make_subcommands()) {}

    std::variant<Args, ParseStop> run() {
        Parsed top_values;
        const CommandSpec* sub = nullptr;
        Parsed sub_values;
        // Shared by both levels: when the top level returns, it is already past the subcommand
        // word, so the second call starts at that command's first argument.
        size_t index = 0;
        if (auto stop = parse_level(top_, top_values, index, &sub))
            return *stop;
        if (sub) {
            if (auto stop = parse_level(*sub, sub_values, index, nullptr))
                return *stop;
            // Checked only after the whole level is read, so `mcp --help` prints help instead of
            // asking for the address, and the word may stand before or after the options.
            if (!sub->positional_id.empty() && !sub_values.positional)
                return missing(*sub, false, "<" + std::string(sub->positional_value_name) + ">");
        }
        // Runs last, so `--file a mcp` is refused for the missing address, not for the missing
        // --prompt. A key's presence is enough, whatever its value. The rule holds with a
        // subcommand too: `--file a files` still needs --prompt.
        for (const auto& [option, required] : kRequires) {
            if (top_values.values.contains(option) && !top_values.values.contains(required))
                return missing(top_, true, option_label_of(top_, required));
        }
        return build_args(top_values, sub, sub_values);
    }

private:
    // Takes the level being read, so a mistake inside agent shows agent's usage line, not the top
    // one.
    ParseStop refuse(const CommandSpec& command, bool top, const std::string& message) const {
        return {"error: " + message + "\n\nUsage: " + usage(program_, command, top) +
                    "\n\nFor more information, try '--help'.\n",
                2};
    }

    ParseStop missing(const CommandSpec& command, bool top, const std::string& what) const {
        return refuse(command, top, "the following required arguments were not provided:\n  " + what);
    }

    static std::string option_label_of(const CommandSpec& command, std::string_view id) {
        for (const auto& option : command.options) {
            if (option.id == id) {
                std::string label = "--" + std::string(option.long_name);
                if (!option.value_name.empty())
                    label += " <" + std::string(option.value_name) + ">";
                return label;
            }
        }
        return std::string(id);
    }

    const CommandSpec* find_subcommand(std::string_view word) const {
        // An alias is compared only if there is one; otherwise an empty word would match daemon,
        // the first command without an alias.
        for (const auto& sub : subcommands_)
            if (sub.name == word || (!sub.alias.empty() && sub.alias == word))
                return &sub;
        return nullptr;
    }

    // The `help` subcommand: help of the top command or of the named subcommand.
    std::optional<ParseStop> help_command(size_t index) const {
        // `index` points at the word after `help`. With no word, or with one last `help`, the top
        // help is shown; a single command name or alias shows that command's help.
        if (index >= args_.size())
            return ParseStop{render_help(program_, top_, &subcommands_), 0};
        const std::string& word = args_[index];
        if (word == "help" && index + 1 == args_.size())
            return ParseStop{render_help(program_, top_, &subcommands_), 0};
        const CommandSpec* sub = find_subcommand(word);
        if (!sub)
            return refuse(top_, true, "unrecognized subcommand '" + word + "'");
        if (index + 1 < args_.size())
            return refuse(top_, true, "unexpected argument '" + args_[index + 1] + "' found");
        return ParseStop{render_help(program_, *sub, nullptr), 0};
    }

    // Reads the arguments of one command from `index`. On the top command a word that is not
    // an option names the subcommand, whose arguments are read next.
    std::optional<ParseStop> parse_level(const CommandSpec& command, Parsed& parsed, size_t& index,
                                         const CommandSpec** subcommand) {
        const bool top = subcommand != nullptr;
        const auto options = options_with_help(command);
        // Set by `--`, after which dashes lose their meaning: `search -- -x` looks for "-x". It is
        // local to the level, so a `--` before the subcommand word does not carry over to its
        // arguments.
        bool only_positionals = false;
        while (index < args_.size()) {
            const std::string& arg = args_[index++];
            if (!only_positionals && arg == "--") {
                only_positionals = true;
                continue;
            }
            const bool is_long = !only_positionals && arg.size() > 2 && arg.starts_with("--");
            const bool is_short = !only_positionals && !is_long && arg.size() > 1 && arg[0] == '-' && arg != "--";
            if (!is_long && !is_short) {
                if (top) {
                    if (arg == "help")
                        return help_command(index);
                    *subcommand = find_subcommand(arg);
                    if (!*subcommand)
                        return refuse(command, top, "unrecognized subcommand '" + arg + "'");
                    return std::nullopt;
                }
                if (command.positional_id.empty() || parsed.positional)
                    return refuse(command, top, "unexpected argument '" + arg + "' found");
                if (command.positional_kind != Kind::path && !core::is_valid_utf8(arg))
                    return refuse(command, top, "invalid UTF-8 was detected in one or more arguments");
                parsed.positional = arg;
                continue;
            }
            // A short option is one byte after the dash, and what follows is its value, not more
            // options: `-pabc` and `-p=abc` both give "abc". A long option splits at the first
            // equals sign, so `--prompt=a=b` gives "a=b".
            std::string_view name = is_long ? std::string_view(arg).substr(2) : std::string_view(arg).substr(1, 1);
            std::optional<std::string> inline_value;
            if (is_long) {
                if (auto eq = name.find('='); eq != std::string_view::npos) {
                    inline_value = std::string(name.substr(eq + 1));
                    name = name.substr(0, eq);
                }
            } else if (arg.size() > 2) {
                inline_value = arg.substr(arg[2] == '=' ? 3 : 2);
            }
            const OptionSpec* option = nullptr;
            for (const auto& candidate : options) {
                // Empty aliases are skipped because `--=x` leaves an empty name, which would
                // otherwise match --profile.
                const bool match =
                    is_long ? (candidate.long_name == name || (!candidate.alias.empty() && candidate.alias == name))
                            : (candidate.short_name != 0 && candidate.short_name == name[0]);
                if (match) {
                    option = &candidate;
                    break;
                }
            }
            if (!option)
                return refuse(command, top, "unexpected argument '" + arg + "' found");
            // Help and version end parsing as soon as they are reached: `--help --bogus` prints
            // help, while `--bogus --help` is refused.
            if (option->id == "help")
                return ParseStop{render_help(program_, command, top ? &subcommands_ : nullptr), 0};
            if (option->id == "version")
                return ParseStop{std::string(top_.name) + " " + std::string(product::kClientVersion) + "\n", 0};
            auto& values = parsed.values[option->id];
            if (!values.empty() && !option->repeatable)
                return refuse(
                    command, top,
                    "the argument '" + option_label_of(command, option->id) + "' cannot be used multiple times");
            if (option->kind == Kind::flag) {
                if (inline_value)
                    return refuse(command, top,
                                  "unexpected value '" + *inline_value + "' for '--" + std::string(option->long_name) +
                                      "' found; no more were expected");
                values.emplace_back();
                continue;
            }
            std::string value;
            // An attached value may be empty or start with a dash, as in `--prompt=-x`. A separate
            // one may not start with a dash unless it is a lone `-`, so `-p --file` is refused as
            // lacking a value instead of swallowing the next option.
            if (inline_value) {
                value = *inline_value;
            } else if (index < args_.size() && (args_[index] == "-" || !args_[index].starts_with("-"))) {
                value = args_[index++];
            } else {
                return refuse(
                    command, top,
                    "a value is required for '" + option_label_of(command, option->id) + "' but none was supplied");
            }
            if (option->kind != Kind::path && !core::is_valid_utf8(value))
                return refuse(command, top, "invalid UTF-8 was detected in one or more arguments");
            if (option->kind == Kind::choice) {
                // The match is case-sensitive. The alias is tested for being empty first, or
                // `--output-format=` would match json.
                auto chosen = std::find_if(option->choices.begin(), option->choices.end(), [&](const ValueChoice& c) {
                    return c.name == value || (!c.alias.empty() && c.alias == value);
                });
                if (chosen == option->choices.end()) {
                    std::string names;
                    for (const auto& c : option->choices)
                        names += (names.empty() ? "" : ", ") + std::string(c.name);
                    return refuse(command, top,
                                  "invalid value '" + value + "' for '" + option_label_of(command, option->id) +
                                      "'\n  [possible values: " + names + "]");
                }
                value = std::string(chosen->name);
            }
            values.push_back(std::move(value));
        }
        return std::nullopt;
    }

    // Gives nullopt only when the option is absent; `--prompt=` gives an empty string.
    static std::optional<std::string> single(const Parsed& parsed, std::string_view id) {
        auto it = parsed.values.find(id);
        if (it == parsed.values.end() || it->second.empty())
            return std::nullopt;
        return it->second.front();
    }

    static bool flag(const Parsed& parsed, std::string_view id) { return parsed.values.contains(id); }

    static Args build_args(const Parsed& top, const CommandSpec* sub, const Parsed& values) {
        Args args;
        args.prompt = single(top, "prompt");
        args.output_format = single(top, "output_format") == "json" ? OutputFormat::json : OutputFormat::text;
        if (auto workspace = single(top, "workspace"))
            args.workspace = *workspace;
        if (auto it = top.values.find("file"); it != top.values.end())
            args.file = it->second;
        if (auto role = single(top, "role")) {
            for (auto candidate : {api::Role::architect, api::Role::coder, api::Role::fast})
                if (api::role_name(candidate) == *role)
                    args.role = candidate;
        }
        args.profile = single(top, "profile");
        args.worktree = single(top, "worktree");
        args.trust_project = flag(top, "trust_project");
        if (!sub)
            return args;
        // run() has already refused a missing required word, so the fallback serves only commands
        // that take none.
        const std::string positional = values.positional.value_or("");
        const std::string_view name = sub->name;
        using namespace command;
        if (name == "login")
            args.subcommand = Login{flag(values, "no_browser")};
        else if (name == "logout")
            args.subcommand = Logout{};
        else if (name == "account")
            args.subcommand = Account{};
        else if (name == "models")
            args.subcommand = Models{};
        else if (name == "daemon")
            args.subcommand = Daemon{};
        else if (name == "status")
            args.subcommand = Status{};
        else if (name == "worktrees")
            args.subcommand = Worktrees{};
        else if (name == "mcp")
            args.subcommand = Mcp{positional, single(values, "resource"), single(values, "token_env")};
        else if (name == "read")
            args.subcommand = Read{positional};
        else if (name == "outline")
            args.subcommand = Outline{positional};
        else if (name == "search")
            args.subcommand = Search{positional};
        else if (name == "run")
            args.subcommand = Run{positional, flag(values, "workspace_write")};
        else if (name == "agent")
            args.subcommand = Agent{positional, flag(values, "write"), single(values, "verify")};
        else if (name == "files")
            args.subcommand = Files{};
        return args;
    }

    std::string_view program_;
    const std::vector<std::string>& args_;
    CommandSpec top_;
    std::vector<CommandSpec> subcommands_;
};

}  // namespace

std::variant<Args, ParseStop> parse_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    return Parser(program, arguments).run();
}

}  // namespace orvane::cli
