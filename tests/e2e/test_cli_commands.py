"""`orvane` subcommands and the one-shot ask against real peers: the fake cloud over TLS,
real git and the MCP SDK server, in text and JSON mode, on their main paths and errors."""
import hashlib
import json
import os
import signal
import subprocess
import sys
import urllib.request

import pytest

from fake_cloud import answer_events
from orvane_cli import BINARY, KEY, Sandbox, run
from processes import running, wait_for

SOURCE = os.environ.get("ORVANE_SOURCE_DIR", ".")


@pytest.fixture(scope="module")
def box():
    b = Sandbox()
    yield b
    b.close()


@pytest.fixture(autouse=True)
def fresh(cloud):
    cloud.reset()


@pytest.fixture
def env(box, cloud):
    """A signed-in client (the key in ORVANE_API_KEY) that reaches the fake cloud."""
    return dict(box.env, ORVANE_API_KEY=KEY, **cloud.env())


@pytest.fixture
def project(tmp_path):
    root = tmp_path / "project"
    root.mkdir()
    (root / "a.txt").write_text("первая\r\nвторая\n")
    (root / ".env").write_text("SECRET=1\n")
    return root


def orvane(env, *args, **kw):
    return run(*args, env=env, **kw)


# ---- the one-shot ask

def test_ask_streams_text_and_prints_json(env, cloud):
    cloud.reply("POST", "/chat", events=answer_events("Привет, мир", tokens=None), chunk_size=5)
    out = orvane(env, "-p", "Здравствуй")
    assert (out.returncode, out.stdout, out.stderr) == (0, "Привет, мир\n", "")
    sent = cloud.requests[-1].json()
    assert sent["messages"] == [{"role": "user", "content": "Здравствуй"}]

    out = orvane(env, "--формат", "json", "--роль", "быстро", "-p", "x")
    assert out.returncode == 0
    assert out.stdout == ('{"text":"Готово.","usage":{"tokens_in":12,"tokens_out":34,'
                          '"charged_kopecks":5,"balance_kopecks":995},"truncated":false}\n')
    assert cloud.requests[-1].header("X-Orvane-Role") == "fast"

    sources = [{"title": "Док", "url": "https://example.org/a", "domain": "example.org"}]
    cloud.reply("POST", "/chat", events=answer_events("a", sources=sources))
    out = orvane(env, "--output-format", "json", "-p", "x")
    assert json.loads(out.stdout)["sources"] == sources


def test_ask_attaches_project_files(env, cloud, project):
    out = orvane(env, "--проект", str(project), "-p", "Q", "--file", "a.txt")
    assert out.returncode == 0, out.stderr
    assert cloud.requests[-1].json()["messages"][0]["content"] == "Q\n\nФайл a.txt\nпервая\r\nвторая\n"

    too_many = ["--file", "a.txt"] * 9
    refused = [(too_many, "Можно приложить не более восьми файлов за запрос"),
               (["--file", ".env"], "Путь закрыт для доступа из проекта")]
    for files, message in refused:
        before = len(cloud.requests)
        out = orvane(env, "--проект", str(project), "-p", "Q", *files)
        assert (out.returncode, out.stdout, out.stderr) == (1, "", message + "\n")
        assert len(cloud.requests) == before


def test_ask_failures_are_printed_once_and_cleaned(env, cloud):
    cloud.reply("POST", "/chat", status=429, json={"error": {"message": "Лимит\u001b[31m\u009b1m исчерпан"}})
    out = orvane(env, "-p", "x")
    assert (out.returncode, out.stdout, out.stderr) == (1, "", "Лимит[31m1m исчерпан\n")
    cloud.reply("POST", "/chat", status=429, json={"error": {"message": "Лимит\tисчерпан"}})
    out = orvane(env, "--output-format", "json", "-p", "x")
    assert (out.returncode, out.stdout, out.stderr) == (1, '{"error":"Лимит\\tисчерпан"}\n', "")


def test_answer_control_characters_never_reach_the_terminal(env, cloud):
    cloud.reply("POST", "/chat", events=answer_events("a", pieces=["a\u009b2Jb\u007f"]))
    out = orvane(env, "-p", "x")
    assert out.stdout == "a2Jb\n"
    cloud.reply("GET", "/models", json={"items": [{"title": "x\u009b2J\u007fy"}]})
    out = orvane(env, "models")
    assert out.returncode == 0
    assert "\u009b" not in out.stdout and "\u007f" not in out.stdout
    assert '"title": "x\\u009b2J\\u007fy"' in out.stdout
    assert json.loads(out.stdout) == {"items": [{"title": "x\u009b2J\u007fy"}]}


def test_a_subcommand_wins_over_p_and_the_worktree_step_comes_first(env, cloud, tmp_path):
    out = orvane(env, "-p", "x", "--проект", str(tmp_path / "missing"), "status")
    assert (out.returncode, out.stdout) == (0, '{"daemon":false}\n')
    out = orvane(env, "-p", "x", "--проект", str(tmp_path / "missing"))  # no file: no project opened
    assert (out.returncode, out.stdout) == (0, "Готово.\n")
    out = orvane(env, "--проект", str(tmp_path), "--worktree", "b", "--trust-project", "-p", "x")
    assert out.returncode == 1 and out.stdout == "" and out.stderr
    assert len(cloud.requests) == 1


def test_without_prompt_and_terminal_asks_for_p(env):
    out = orvane(env, input="")
    assert (out.returncode, out.stderr) == (1, "Для неинтерактивного запуска укажите -p «задача»\n")
    out = orvane(env, "--output-format", "json", input="")
    assert (out.returncode, out.stdout) == (1, '{"error":"Для неинтерактивного запуска укажите -p «задача»"}\n')


# ---- account and models

def test_account_in_both_modes(env, cloud):
    cloud.reply("GET", "/account", json={"balance_kopecks": -250, "plan": None})
    out = orvane(env, "баланс")
    assert (out.returncode, out.stdout) == (0, "Баланс: -250 коп.\n")
    assert cloud.requests[-1].header("Authorization") == "Bearer " + KEY
    out = orvane(env, "--output-format", "json", "account")
    assert out.stdout.startswith('{"balance_kopecks":150000,"plan":"pro","plan_title":"Про",')
    assert out.stdout.endswith('"max_input_chars":400000,"max_file_mb":10}}\n')


def test_account_without_a_key(box, cloud):
    env = dict(box.env, **cloud.env())
    out = orvane(env, "account")
    assert out.returncode == 1
    assert out.stderr in ("Системное хранилище ключей недоступно\n",
                          "Ключ не найден в хранилище ОС. Выполните orvane login или задайте ORVANE_API_KEY\n")
    assert cloud.requests == []


def test_models_are_indented_with_sorted_keys_in_both_modes(env, cloud):
    for mode in ("text", "json"):
        cloud.reply("GET", "/models", json={"b": 1, "a": {"d": True, "c": None}})
        out = orvane(env, "--output-format", mode, "модели")
        assert out.stdout == '{\n  "a": {\n    "c": null,\n    "d": true\n  },\n  "b": 1\n}\n'
    cloud.reply("GET", "/models", status=500, json={"error": {"message": "Сбой"}})
    out = orvane(env, "--output-format", "json", "models")
    assert (out.returncode, out.stdout) == (1, '{"error":"Сбой"}\n')


# ---- project files

def test_read_numbers_lines_or_prints_the_file_text(env, project):
    out = orvane(env, "--проект", str(project), "прочитать", "a.txt")
    assert (out.returncode, out.stdout) == (0, "   1  первая\n   2  вторая\n")
    out = orvane(env, "--output-format", "json", "--проект", str(project), "read", "a.txt")
    digest = hashlib.sha256("первая\r\nвторая\n".encode()).hexdigest()
    assert out.stdout == '{"hash":"%s","text":"первая\\r\\nвторая\\n"}\n' % digest

    (project / "long.txt").write_text("x\n" * 10000)
    out = orvane(env, "--проект", str(project), "read", "long.txt")
    assert out.stdout.endswith("9999  x\n10000  x\n")
    (project / "empty.txt").write_text("")
    assert orvane(env, "--проект", str(project), "read", "empty.txt").stdout == ""

    out = orvane(env, "--проект", str(project), "read", ".env")
    assert (out.returncode, out.stderr) == (1, "Путь закрыт для доступа из проекта\n")
    out = orvane(env, "--output-format", "json", "--проект", str(project), "read", "missing.txt")
    assert out.returncode == 1 and out.stdout.startswith('{"error":')


@pytest.mark.parametrize("path", ["a/", "dir/sub/file.txt/", "dir\\sub\\file.txt\\"])
def test_read_ignores_a_trailing_separator(env, project, path):
    named = project / path.replace("\\", "/").rstrip("/")
    named.parent.mkdir(parents=True, exist_ok=True)
    named.write_text("один\nдва\n")
    out = orvane(env, "--проект", str(project), "read", path)
    assert (out.returncode, out.stdout, out.stderr) == (0, "   1  один\n   2  два\n", "")


def test_libcrypto_is_opened_by_the_first_hash_and_a_broken_one_ends_the_program(env, project, tmp_path):
    # The loader finds this empty file before the system's library.
    (tmp_path / "libs").mkdir()
    (tmp_path / "libs" / "libcrypto.so.3").write_bytes(b"")
    broken = dict(env, LD_LIBRARY_PATH=str(tmp_path / "libs"))
    out = orvane(broken, "--version")
    assert out.returncode == 0 and out.stdout.startswith("orvane ")
    out = orvane(broken, "--проект", str(project), "read", "a.txt")
    assert out.returncode == 127 and out.stdout == ""
    assert out.stderr.startswith("SHA-256 needs libcrypto.so.3: ") and "libs/libcrypto.so.3" in out.stderr


def test_search_in_both_modes(env, project):
    (project / "b.py").write_text("x = 1\nneedle = '\u009b'\n")
    out = orvane(env, "--проект", str(project), "поиск", "needle")
    assert (out.returncode, out.stdout) == (0, "b.py:2: needle = ''\n")
    out = orvane(env, "--output-format", "json", "--проект", str(project), "search", "needle")
    assert out.stdout == '[{"path":"b.py","line":2,"text":"needle = \'\\u009b\'"}]\n'
    out = orvane(env, "--output-format", "json", "--проект", str(project), "search", "absent")
    assert out.stdout == "[]\n"
    out = orvane(env, "--проект", str(project), "search", "x" * 257)
    assert (out.returncode, out.stderr) == (1, "Введите от 1 до 256 байт для поиска\n")


def test_files_in_both_modes(env, project, tmp_path):
    (project / "b.py").write_text("")
    for mode in ("text", "json"):
        out = orvane(env, "--output-format", mode, "--проект", str(project), "файлы")
        assert out.returncode == 0 and sorted(json.loads(out.stdout)) == ["a.txt", "b.py"]
        assert out.stdout.startswith('["') and out.stdout.endswith('"]\n')
    out = orvane(env, "--проект", str(tmp_path / "missing"), "files")
    assert out.returncode == 1 and out.stderr


def test_outline_in_both_modes(env, project):
    (project / "calc.py").write_text("class Calculator:\n    def add(self, a, b):\n        return a + b\n")
    out = orvane(env, "--проект", str(project), "структура", "calc.py")
    assert (out.returncode, out.stdout) == (0, "   1  class Calculator\n   2  function add\n")
    out = orvane(env, "--output-format", "json", "--проект", str(project), "outline", "calc.py")
    assert out.stdout == ('[{"name":"Calculator","line":1,"kind":"class"},'
                          '{"name":"add","line":2,"kind":"function"}]\n')
    out = orvane(env, "--проект", str(project), "outline", "a.txt")
    assert (out.returncode, out.stderr) == (1, "Для этого расширения карта символов пока недоступна\n")


# ---- the agent

EDIT_STEPS = ['{"action":"list"}',
              '{"action":"read","path":"a.txt","start":1,"lines":10}',
              '{"action":"replace","path":"a.txt","old":"вторая","new":"третья"}',
              '{"action":"done","summary":"Исправлено\u009b."}']


def test_agent_edits_with_progress_on_standard_error(env, cloud, project):
    cloud.agent_steps(EDIT_STEPS)
    out = orvane(env, "--проект", str(project), "агент", "--правки", "Почини")
    assert out.returncode == 0, out.stderr
    assert out.stdout == ("Исправлено.\n\nИзменённые файлы\na.txt\n\n"
                          "Команда проверки не выполнялась для текущих файлов.\n")
    assert out.stderr == ("Шаг 1 из 10\nПросмотр файлов\nШаг 2 из 10\nЧтение файла\n"
                          "Шаг 3 из 10\nПравка файла\nШаг 4 из 10\nРасход: 20 коп.\n")
    assert (project / "a.txt").read_bytes().decode() == "первая\r\nтретья\n"


def test_agent_in_json_mode_and_its_exit_status(env, cloud, project):
    cloud.agent_steps(EDIT_STEPS)
    out = orvane(env, "--output-format", "json", "--проект", str(project), "agent", "Почини")
    assert (out.returncode, out.stderr) == (0, "")
    assert out.stdout == ('{"status":"completed","summary":"Исправлено.","steps":4,"changed":[],"edits":0,'
                          '"verification":"skipped","usage":{"tokens_in":48,"tokens_out":136,'
                          '"charged_kopecks":20,"balance_kopecks":995}}\n')
    assert (project / "a.txt").read_bytes().decode() == "первая\r\nвторая\n"  # read-only without --правки

    cloud.reply("POST", "/chat", status=500, json={"error": {"message": "Сбой"}})
    out = orvane(env, "--output-format", "json", "--проект", str(project), "agent", "Почини")
    assert (out.returncode, out.stderr) == (1, "")
    result = json.loads(out.stdout)
    assert (result["status"], result["usage"]) == ("failed", None)
    out = orvane(env, "--проект", str(project), "agent", "--verify", "make test", "Почини")
    assert (out.returncode, out.stderr) == (1, "Для проверочной команды нужна поддерживаемая Linux-песочница\n")


# ---- git worktrees

def git(*args, cwd):
    subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True,
                   env=dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
                            GIT_COMMITTER_EMAIL="t@t"))


def test_worktrees_listed_and_created_first(env, project):
    git("init", "-q", "-b", "main", cwd=project)
    git("add", "a.txt", cwd=project)
    git("commit", "-q", "-m", "one", cwd=project)
    out = orvane(env, "--проект", str(project), "worktrees")
    assert out.stdout == '[\n  {\n    "path": "%s",\n    "branch": "main"\n  }\n]\n' % project

    out = orvane(env, "--проект", str(project), "--worktree", "fix-1", "--trust-project", "worktrees")
    tree = f"{project}-fix-1"
    assert out.returncode == 0, out.stderr
    assert out.stderr == f"Рабочее дерево: {tree}\n"
    assert [t["path"] for t in json.loads(out.stdout)] == [str(project), tree]


def block_git(project, tmp_path):
    """A repository whose configuration includes a FIFO: every Git run in it opens the FIFO and
    waits for a writer that never comes."""
    git("init", "-q", "-b", "main", cwd=project)
    git("add", "a.txt", cwd=project)
    git("commit", "-q", "-m", "one", cwd=project)
    fifo = tmp_path / "held"
    os.mkfifo(fifo)
    with open(project / ".git" / "config", "a") as config:
        config.write("[include]\n\tpath = %s\n" % fifo)


def processes_in(folder):
    """The processes working in `folder` (Git runs in the project)."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            if entry.isdigit() and os.readlink("/proc/%s/cwd" % entry) == str(folder):
                found.append(int(entry))
        except OSError:
            continue
    return found


@pytest.mark.parametrize("args", [["worktrees"], ["--worktree", "fix", "--trust-project", "worktrees"]])
def test_worktree_commands_answer_when_git_blocks_and_leave_no_git(env, project, tmp_path, args):
    block_git(project, tmp_path)
    out = orvane(env, "--проект", str(project), *args)
    assert (out.returncode, out.stdout, out.stderr) == (1, "", "Git не ответил вовремя\n")
    assert processes_in(project) == []
    plain = tmp_path / "plain"
    plain.mkdir()
    git("init", "-q", "-b", "main", cwd=plain)
    out = orvane(env, "--проект", str(plain), "worktrees")
    assert out.returncode == 0, out.stderr


@pytest.mark.parametrize("ending", [signal.SIGTERM, signal.SIGKILL], ids=lambda ending: ending.name)
def test_worktrees_ended_from_outside_leave_no_git_run(env, project, tmp_path, ending):
    """SIGTERM runs the program's handler; SIGKILL runs none, and the kernel ends the run."""
    block_git(project, tmp_path)
    command = subprocess.Popen([BINARY, "--проект", str(project), "worktrees"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: processes_in(project))
    started = processes_in(project)
    command.send_signal(ending)
    assert command.wait(timeout=30) == -ending
    wait_for(lambda: not any(running(pid) for pid in started))


def test_worktrees_outside_a_repository(env, tmp_path):
    out = orvane(env, "--output-format", "json", "--проект", str(tmp_path), "worktrees")
    assert out.returncode == 1 and out.stdout.startswith('{"error":') and out.stderr == ""


# ---- daemon status

def test_status_with_and_without_a_daemon(env):
    for mode in ("text", "json"):
        out = orvane(env, "--output-format", mode, "статус")
        assert (out.returncode, out.stdout, out.stderr) == (0, '{"daemon":false}\n', "")
    socket_path = os.path.join(env["XDG_RUNTIME_DIR"], f"orvane-daemon-S-1-22-1-{os.getuid()}")
    script = json.dumps([{"frame": {"type": "ready"}}])
    fake = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests/support/fake_daemon.py"), socket_path, script],
                            stdout=subprocess.PIPE, text=True)
    try:
        assert fake.stdout.readline().strip() == "listening"
        out = orvane(env, "status")
        assert (out.returncode, out.stdout) == (0, '{"daemon":true}\n')
        assert json.loads(fake.stdout.readline()) == {"type": "ping"}
    finally:
        fake.terminate()
        fake.wait(timeout=10)
        fake.stdout.close()


# ---- run

def test_run_checks_its_command_then_refuses(env):
    for script, message in [("ls -l", "Изолированный терминал для этой платформы пока недоступен"),
                            ("x" * 4097, "Введите команду размером до 4 КиБ"),
                            ("   ", "Введите команду размером до 4 КиБ")]:
        out = orvane(env, "run", script)
        assert (out.returncode, out.stdout, out.stderr) == (1, "", message + "\n")


# ---- MCP

@pytest.fixture(scope="module")
def mcp_server():
    server = subprocess.Popen(["/usr/bin/node", os.path.join(SOURCE, "tests/support/mcp/sdk_server.mjs"), "--json"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = json.loads(server.stdout.readline())["port"]
        yield f"http://127.0.0.1:{port}/mcp"
    finally:
        server.terminate()
        server.wait(timeout=10)


def test_mcp_catalog_and_resource(env, mcp_server):
    for mode in ("text", "json"):
        out = orvane(env, "--output-format", mode, "mcp", mcp_server)
        assert out.returncode == 0, out.stderr
        catalog = json.loads(out.stdout)
        assert {"uri": "fixture://readme", "name": "readme", "description": "Project notes"} in catalog["resources"]
        assert '\n  "resources": [\n    {\n      "uri": ' in out.stdout
    out = orvane(env, "mcp", mcp_server, "--ресурс", "fixture://readme")
    assert out.stdout == '{\n  "name": "readme",\n  "text": "Привет from the fixture",\n  "truncated": false\n}\n'


def closed_sessions(mcp_server):
    with urllib.request.urlopen(mcp_server.replace("/mcp", "/_control/log"), timeout=10) as reply:
        return len(json.load(reply)["deletes"])


def test_mcp_errors(env, mcp_server):
    closed = closed_sessions(mcp_server)
    out = orvane(env, "mcp", mcp_server, "--resource", "fixture://unlisted")
    assert (out.returncode, out.stderr) == (1, "Выберите ресурс из полученного списка\n")
    assert closed_sessions(mcp_server) == closed + 1  # the session was still closed
    out = orvane(env, "--output-format", "json", "mcp", mcp_server, "--токен-из", "ORVANE_NO_SUCH_VARIABLE")
    assert (out.returncode, out.stdout) == (1, '{"error":"Переменная с токеном MCP не задана"}\n')
