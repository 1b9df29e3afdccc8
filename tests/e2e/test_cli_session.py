"""The interactive session of `orvane`, driven through a pseudo-terminal on standard input
against the fake cloud: slash commands, a failing turn, compaction, /выход and end of input."""
import os
import pty
import subprocess
import termios

import pytest

from orvane_cli import BINARY, KEY, Sandbox

PLAN = "Составь план работы. Не утверждай, что изменения уже внесены. Задача: "
BANNER = ("Orvane CLI · /справка — команды\n"
          "/план — составить план · /сжать — сократить контекст · /выход — выйти\n")


@pytest.fixture(scope="module")
def env(cloud):
    box = Sandbox()
    yield dict(box.env, ORVANE_API_KEY=KEY, **cloud.env())
    box.close()


def session(env, typed: str):
    """Runs a session whose standard input is a terminal on which `typed` was entered (no
    echo); standard output and error are pipes."""
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    try:
        process = subprocess.Popen([BINARY], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        os.write(master, typed.encode())
        out, err = process.communicate(timeout=60)
    finally:
        os.close(slave)
        os.close(master)
    return process.returncode, out.decode(), err.decode()


def sent(cloud):
    return [[m["content"] for m in r.json()["messages"]] for r in cloud.requests if r.path.endswith("/chat")]


def test_turns_slash_commands_and_a_failing_turn(env, cloud):
    cloud.reset()
    cloud.reply("POST", "/chat", events=[{"event": "delta", "data": {"text": "Готово."}},
                                         {"event": "done", "data": {"status": "completed", "charged_kopecks": 1,
                                                                    "balance_kopecks": 2}}])
    cloud.reply("POST", "/chat", status=429, json={"error": {"message": "Лимит\u001b[0m"}})
    status, out, err = session(env, "привет\n/план почини сборку\n/plan\n/сжать\n   \n/справка\nещё\n/выход\nне дойдёт\n")
    assert status == 0
    assert out == (BANNER + "› Готово.\n" + "› " * 4 + "› /план — составить план · /сжать — сократить контекст · "
                   "/выход — выйти\n" + "› Готово.\n" + "› ")
    assert err == "\nЛимит[0m\n" + "Введите /план и описание задачи\n"
    assert sent(cloud) == [["привет"],
                           ["привет", "Готово.", PLAN + "почини сборку"],
                           ["привет", "Готово.", "ещё"]]


def test_compaction_and_end_of_input(env, cloud):
    cloud.reset()
    turns = "".join(f"q{i}\n" for i in range(1, 6))  # ten messages after five answers
    status, out, err = session(env, turns + "/сжать\nq6\n\x04")
    assert (status, err) == (0, "")
    assert out.endswith("› Готово.\n› ")
    assert sent(cloud)[-1] == ["q1", "Готово.", "q3", "Готово.", "q4", "Готово.", "q5", "Готово.", "q6"]
