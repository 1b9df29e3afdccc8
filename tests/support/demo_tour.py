"""The demo of `orvane` and the desktop program `orvane-veltra`, shared by scripts/demo (after
its set-up and build) and by the suite's demo test (against the dev build, without a display).

The product's cloud API is not reachable from here, so the demo runs against a local
stand-in: tests/support/fake_cloud.py in demo mode (canned streamed answers and a scripted
agent task) over real HTTPS, reached through the dev build's test hooks. The device key goes
into a private keyring (gnome-keyring on a D-Bus session of its own) in a temporary home
folder, so nothing of the user's is read or changed; everything the demo starts or writes is
removed when it ends, except the desktop tour's pictures.

With a display ($DISPLAY or $WAYLAND_DISPLAY) the desktop window opens on it, signed in through
the device flow with the sample project open, and the demo ends when the window is closed.
Without one the program runs under Xvfb and a scripted tour through its test automation socket
signs in, asks for a streamed answer, opens the project, runs an agent task, accepts one chunk
of its review, and saves a picture of the window after each step.

    ORVANE_BINARY_DIR=build/dev python3 tests/support/demo_tour.py [PICTURES]

PICTURES is the folder of the tour's pictures, build/dev/demo-pictures unless given.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

from fake_cloud import FakeCloud
from keyring_session import KeyringSession
from veltra import Veltra, XServer, desktop_env, page, page_shown, planted_browser
from x_display import Display

BINARY_DIR = os.environ["ORVANE_BINARY_DIR"]
ORVANE = os.path.join(BINARY_DIR, "cli", "orvane")
WINDOW = "Orvane Veltra"

SAMPLE = {
    "README.md": "# Калькулятор\n\nМаленький пример: сложение и умножение.\nЗапуск: python3 calc.py\n",
    "calc.py": textwrap.dedent('''\
        class Calculator:
            def add(self, a, b):
                return a + b

            def multiply(self, a, b):
                return a * b


        def main():
            print(Calculator().add(2, 3))


        if __name__ == "__main__":
            main()
        '''),
}

# The agent's task: look at the project, read the notes, fix a word, finish.
AGENT_STEPS = [
    '{"action":"list"}',
    '{"action":"read","path":"README.md","start":1,"lines":40}',
    '{"action":"replace","path":"README.md","old":"сложение и умножение","new":"сложение и умножение чисел"}',
    '{"action":"done","summary":"В README.md уточнено описание примера."}',
]

# The desktop's task: two places of calc.py change, and the review takes one of them.
DESKTOP_STEPS = [json.dumps(step, ensure_ascii=False) for step in [
    {"action": "read", "path": "calc.py", "start": 1, "lines": 40},
    {"action": "replace", "path": "calc.py", "old": "class Calculator:\n",
     "new": 'class Calculator:\n    """Сложение и умножение двух чисел."""\n\n'},
    {"action": "read", "path": "calc.py", "start": 1, "lines": 40},
    {"action": "replace", "path": "calc.py", "old": "print(Calculator().add(2, 3))",
     "new": "print(Calculator().add(2, 3), Calculator().multiply(2, 3))"},
    {"action": "done", "summary": "Добавлено описание класса; пример показывает и умножение."},
]]

# The page steps, with the window tests' page helpers in scope (desktop/testing/page_helpers.js).
SIGN_IN = """
    (await ready('Войти')).click();
    await wait(() => document.querySelector('.quota'), 'the quota');
    await wait(() => !document.querySelector('select.model-select').disabled, 'the model select');
    return true;"""

OPEN_PROJECT = """
    await press('calculator');
    await wait(() => document.querySelector('.sidebar-project.active'), 'the open project');
    // Open once the composer names the project instead of offering to choose one.
    await wait(() => !document.body.innerText.includes('Выбрать проект'), 'the project in the composer');
    return true;"""

STREAMED_ANSWER = """
    await send('Что умеет Orvane?');
    const seen = new Set();
    await wait(() => {
      const answer = document.querySelector('.messages > article.message.assistant:last-of-type');
      if (answer) seen.add(answer.textContent);
      return document.querySelector('.usage');
    }, 'the usage line');
    return seen.size;"""

AGENT_TASK = """
    await send('Опиши класс и покажи в примере умножение');
    await wait(() => document.querySelector('.review-callout'), 'the review callout');
    return true;"""

REVIEW = """
    await press('Посмотреть правки');
    await wait(() => document.querySelectorAll('.task-review .task-chunks label').length === 2, 'two chunks');
    // The comparison lays itself out over a few frames: scroll once it has.
    for (let i = 0; i < 3; i++) {
      await frames();
      document.querySelector('.task-review').scrollIntoView();
    }
    return true;"""

ACCEPT_ONE = """
    document.querySelectorAll('.task-review .task-chunks input')[1].click();
    await press('Принять выбранное');
    await wait(() => document.querySelectorAll('.task-review .task-chunks label').length === 1, 'one chunk left');
    return true;"""


def write_sample(project):
    os.makedirs(project)
    for name, text in SAMPLE.items():
        with open(os.path.join(project, name), "w") as f:
            f.write(text)


def desktop_setup(folder, cloud, keyring, display):
    """The program's private profile: its key in the demo keyring, the sample project among
    its recent ones, and the device page going nowhere instead of to a browser."""
    project = os.path.join(folder, "calculator")
    write_sample(project)
    env = desktop_env(folder, display, **cloud.env())
    env["DBUS_SESSION_BUS_ADDRESS"] = keyring.env["DBUS_SESSION_BUS_ADDRESS"]
    planted_browser(env, folder)
    data = os.path.join(env["XDG_DATA_HOME"], "example.orvane.veltra")
    os.makedirs(data)
    with open(os.path.join(data, "recent-projects.json"), "w") as f:
        json.dump([project], f)
    return env, project


def desktop_on_screen(folder, cloud, keyring):
    """The window on the user's own display, signed in with the project open, until closed."""
    env, _project = desktop_setup(folder, cloud, keyring, None)
    if os.environ.get("DISPLAY"):
        env["DISPLAY"] = os.environ["DISPLAY"]
        env["XAUTHORITY"] = os.environ.get("XAUTHORITY") or os.path.expanduser("~/.Xauthority")
    else:
        wayland = os.environ["WAYLAND_DISPLAY"]
        env["WAYLAND_DISPLAY"] = os.path.join(os.environ.get("XDG_RUNTIME_DIR", ""), wayland)
        env["GDK_BACKEND"] = "wayland"
    with Veltra(None, folder, env=env) as app:
        page_shown(app)
        page(app, SIGN_IN)
        page(app, OPEN_PROJECT)
        print("Окно orvane-veltra открыто: вход выполнен, проект calculator открыт. "
              "Закройте окно, чтобы закончить.", flush=True)
        app.proc.wait()


def desktop_tour(folder, cloud, keyring, pictures):
    """The program under Xvfb, driven as a person would use it; a picture after each step.
    Answers the pictures' paths."""
    shutil.rmtree(pictures, ignore_errors=True)
    os.makedirs(pictures)
    saved = []
    with XServer() as x:
        env, project = desktop_setup(folder, cloud, keyring, x.display)
        with Veltra(x, folder, env=env) as app:
            screen = Display(x.display)
            try:
                def picture(name, what):
                    page(app, "await frames(); return true;")
                    path = os.path.join(pictures, name + ".png")
                    screen.save_window(WINDOW, path)
                    saved.append(path)
                    print(f"  {what}: {path}", flush=True)

                page_shown(app)
                page(app, SIGN_IN)
                picture("1-signed-in", "вход через устройство выполнен")
                pieces = page(app, STREAMED_ANSWER)
                picture("2-answer", f"ответ пришёл по частям ({pieces} состояний)")
                page(app, OPEN_PROJECT)
                cloud.agent_steps(DESKTOP_STEPS)
                page(app, AGENT_TASK)
                picture("3-task", "задача агента выполнена, правки ждут проверки")
                page(app, REVIEW)
                picture("4-review", "проверка правок по частям")
                page(app, ACCEPT_ONE)
                picture("5-accepted", "одна правка принята, другая ждёт решения")
            finally:
                screen.close()
    with open(os.path.join(project, "calc.py")) as f:
        accepted = f.read()
    assert "multiply(2, 3))" in accepted and '"""' not in accepted, accepted
    return saved


def show(args, cwd, env):
    print("\n$ orvane " + " ".join(a if " " not in a else '"' + a + '"' for a in args), flush=True)
    status = subprocess.run([ORVANE, *args], cwd=cwd, env=env).returncode
    if status:
        print(f"(код завершения {status})", flush=True)


def command_line(work, cloud, keyring):
    """The command-line half: signing in, an answer, an agent task, the project's outline,
    a search, the status and signing out."""
    project = os.path.join(work, "calculator")
    write_sample(project)
    cloud.agent_steps(AGENT_STEPS)
    env = dict(keyring.env, **cloud.env())
    print("Облачный API здесь заменён локальным двойником (tests/support/fake_cloud.py, демо-режим).")
    show(["login", "--no-browser"], project, env)
    show(["-p", "Что умеет Orvane?"], project, env)
    show(["agent", "--правки", "Уточни описание в README.md"], project, env)
    print("\n$ cat README.md", flush=True)
    with open(os.path.join(project, "README.md")) as f:
        print(f.read(), end="", flush=True)
    show(["outline", "calc.py"], project, env)
    show(["search", "add"], project, env)
    show(["status"], project, env)
    show(["logout"], project, env)


def main(pictures):
    with tempfile.TemporaryDirectory(prefix="orvane-demo-") as work, \
            FakeCloud(demo=True) as cloud, KeyringSession() as keyring:
        command_line(work, cloud, keyring)
        desktop = os.path.join(work, "desktop")
        os.makedirs(desktop)
        if os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"):
            print("\n$ orvane-veltra", flush=True)
            desktop_on_screen(desktop, cloud, keyring)
        else:
            print("\n$ orvane-veltra  (экрана нет: окно в Xvfb, снимки окна)", flush=True)
            desktop_tour(desktop, cloud, keyring, pictures)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(BINARY_DIR, "demo-pictures"))
