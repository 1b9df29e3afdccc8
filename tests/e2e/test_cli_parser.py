"""The command line of `orvane`: names and aliases, requirements, repeated flags, help and
version displays, and the parser's refusals (status 2 on standard error, never JSON)."""
import pytest

from orvane_cli import Sandbox, run


@pytest.fixture(scope="module")
def env():
    box = Sandbox()
    yield box.env
    box.close()


SUBCOMMAND_ABOUT = {
    "login": "Подключить аккаунт orvane.example",
    "выход": "Выйти из аккаунта и отозвать ключ устройства",
    "баланс": "Показать баланс и состояние аккаунта",
    "models": "Показать доступные профили и модели",
    "daemon": "Запустить локальный фоновый процесс",
    "статус": "Проверить состояние фонового процесса",
    "worktrees": "Показать рабочие деревья Git",
    "mcp": "Показать каталог MCP или прочитать указанный ресурс",
    "прочитать": "Прочитать файл проекта",
    "outline": "Показать функции и другие объявления в файле",
    "поиск": "Найти текст в файлах проекта",
    "run": "Выполнить локальную команду в Linux-песочнице",
    "агент": "Выполнить многошаговую задачу в выбранном проекте",
    "files": "Показать список файлов проекта",
}

CASES = [
    # argv, status, stream, fragment
    (["--version"], 0, "out", "orvane 0.1.8\n"),
    (["-V"], 0, "out", "orvane 0.1.8\n"),
    (["агент", "-V"], 2, "err", "unexpected argument '-V'"),
    (["--help"], 0, "out", "Orvane CLI — работа с кодом и текстом\n\nИспользование: orvane"),
    (["-h"], 0, "out", "Справка по агенту: orvane агент --справка\n"),
    (["--справка"], 0, "out", "[aliases: --запрос]"),
    (["help"], 0, "out", "Print this message or the help of the given subcommand(s)"),
    (["help", "поиск"], 0, "out", "Найти текст в файлах проекта"),
    (["агент", "--справка"], 0, "out",
     "Для изменений передайте --правки.\n"
     "Пример: orvane --проект . агент --правки \"Исправь опечатку в документации\"\n"),
    (["--file", "a.txt"], 2, "err", "--prompt <ЗАДАЧА>"),
    (["-p", "x", "--worktree", "b"], 2, "err", "--trust-project"),
    (["--output-format", "JSON", "-p", "x"], 2, "err", "[possible values: text, json]"),
    (["--роль", "medium"], 2, "err", "[possible values: architect, coder, fast]"),
    (["--output-format", "json", "--nope"], 2, "err", "unexpected argument '--nope'"),
    (["frobnicate"], 2, "err", "unrecognized subcommand 'frobnicate'"),
    (["\u001b[2Jx\u009b"], 2, "err", "unrecognized subcommand '[2Jx'"),
    (["search", "two", "words"], 2, "err", "unexpected argument 'words'"),
    (["mcp"], 2, "err", "<АДРЕС>"),
    (["агент", "--проект", ".", "task"], 2, "err", "unexpected argument '--проект'"),
    (["--role", "код", "--роль", "fast"], 2, "err", "cannot be used multiple times"),
    (["login", "--no-browser", "--без-браузера"], 2, "err", "cannot be used multiple times"),
    (["--trust-project", "--trust-project"], 2, "err", "cannot be used multiple times"),
    (["-p"], 2, "err", "a value is required for '--prompt <ЗАДАЧА>'"),
] + [([name, "--help"], 0, "out", about) for name, about in SUBCOMMAND_ABOUT.items()]


@pytest.mark.parametrize("argv,status,stream,fragment", CASES, ids=lambda v: repr(v)[:40])
def test_command_line(env, argv, status, stream, fragment):
    result = run(*argv, env=env)
    assert result.returncode == status, result.stderr
    shown, other = (result.stdout, result.stderr) if stream == "out" else (result.stderr, result.stdout)
    assert fragment in shown
    assert other == ""


def test_aliases_select_the_same_subcommand_and_options(env):
    # run's checks come before the platform refusal, so both forms show the same outcome.
    for argv in (["run", "--workspace-write", "ls"], ["выполнить", "--запись", "ls"]):
        result = run("--формат", "json", "--проект", ".", *argv, env=env)
        assert (result.returncode, result.stdout) == (
            1, '{"error":"Изолированный терминал для этой платформы пока недоступен"}\n')
