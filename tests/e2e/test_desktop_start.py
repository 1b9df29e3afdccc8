"""Start-up of `orvane-veltra` in its two roles: the local daemon without a display, and the
window, which starts a daemon of its own when none answers and leaves it running."""
import os
import signal
import subprocess
import time

import pytest

from fake_cloud import FakeCloud, answer_events
from veltra import BINARY, Veltra, XServer, daemons, desktop_env, end_daemons

CLI = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "cli", "orvane")
FAKE_DAEMON = os.path.join(os.path.dirname(__file__), "..", "support", "fake_daemon.py")
KEY = "orv_" + "V" * 43
CANNOT_START = "Не удалось запустить Orvane Veltra: "


@pytest.fixture
def env(tmp_path):
    env = desktop_env(str(tmp_path))
    yield env
    end_daemons(env["XDG_RUNTIME_DIR"])


def status(env):
    out = subprocess.run([CLI, "status"], env=env, capture_output=True, text=True, timeout=60)
    return out.stdout


def wait_for(predicate, timeout=60):
    deadline = time.monotonic() + timeout
    while not predicate():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.05)


def test_the_daemon_role_serves_ends_on_sigterm_and_prints_nothing(env):
    daemon = subprocess.Popen([BINARY, "--local-daemon", "ignored"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    try:
        wait_for(lambda: status(env) == '{"daemon":true}\n')
        second = subprocess.run([BINARY, "--local-daemon"], env=env, capture_output=True, timeout=60)
        assert (second.returncode, second.stdout, second.stderr) == (1, b"", b"")
    finally:
        daemon.send_signal(signal.SIGTERM)
        out, err = daemon.communicate(timeout=30)
    assert (daemon.returncode, out, err) == (0, b"", b"")


@pytest.mark.parametrize("args", [["--LOCAL-DAEMON"], ["--local-daemon=1"], ["x", "--local-daemon"], []])
def test_anything_else_is_the_window_role_which_needs_a_display(env, args):
    out = subprocess.run([BINARY, *args], env=env, capture_output=True, text=True, timeout=60)
    assert out.returncode == 101
    assert out.stdout == "" and out.stderr.startswith(CANNOT_START)
    assert daemons(env["XDG_RUNTIME_DIR"]) == []


@pytest.fixture(scope="module")
def xserver():
    with XServer() as x:
        yield x


@pytest.fixture(scope="module")
def cloud():
    with FakeCloud() as c:
        yield c


def test_the_window_starts_a_detached_daemon_that_outlives_it(xserver, cloud, tmp_path):
    env = desktop_env(str(tmp_path), xserver.display, ORVANE_API_KEY=KEY, **cloud.env())
    client_env = {k: v for k, v in env.items() if k != "ORVANE_API_KEY" and not k.startswith("ORVANE_TEST_")}
    try:
        app = Veltra(xserver, tmp_path, env=env)
        wait_for(lambda: len(daemons(env["XDG_RUNTIME_DIR"])) == 1)
        pid = daemons(env["XDG_RUNTIME_DIR"])[0]
        for fd in (0, 1, 2):
            assert os.readlink("/proc/%d/fd/%d" % (pid, fd)) == "/dev/null"
        assert sorted(os.listdir("/proc/%d/fd" % pid)) != []
        assert os.getsid(pid) == pid and os.getsid(pid) != os.getsid(app.proc.pid)
        app.proc.send_signal(signal.SIGTERM)
        app.proc.wait(timeout=30)
        app.automation.close()

        wait_for(lambda: status(client_env) == '{"daemon":true}\n')
        assert daemons(env["XDG_RUNTIME_DIR"]) == [pid]
        cloud.reply("POST", "/chat", events=answer_events("Из фонового процесса"))
        out = subprocess.run([CLI, "-p", "вопрос"], env=client_env, capture_output=True, text=True, timeout=60)
        assert (out.returncode, out.stdout, out.stderr) == (0, "Из фонового процесса\n", "")
        assert cloud.requests[-1].header("Authorization") == "Bearer " + KEY
    finally:
        end_daemons(env["XDG_RUNTIME_DIR"])


@pytest.mark.parametrize("script", [[{"frame": {"type": "ready"}}], [{"payload": "{\"type\":"}]],
                         ids=["ready", "malformed"])
def test_a_daemon_that_answers_the_ping_means_none_is_started(xserver, tmp_path, script):
    import json
    env = desktop_env(str(tmp_path), xserver.display)
    path = os.path.join(env["XDG_RUNTIME_DIR"], "orvane-daemon-S-1-22-1-%d" % os.getuid())
    fake = subprocess.Popen(["/usr/bin/python3", FAKE_DAEMON, path, json.dumps(script)], stdout=subprocess.PIPE,
                            text=True)
    try:
        assert fake.stdout.readline().strip() == "listening"
        with Veltra(xserver, tmp_path, env=env):
            # The ping arrives as one request; nothing else may follow it.
            assert json.loads(fake.stdout.readline()) == {"type": "ping"}
            time.sleep(1)
            assert daemons(env["XDG_RUNTIME_DIR"]) == []
    finally:
        fake.terminate()
        fake.wait(timeout=30)
