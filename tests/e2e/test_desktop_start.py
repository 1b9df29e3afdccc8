"""Start-up of `orvane-veltra` in its two roles: the local daemon without a display, and the
window, which starts a daemon of its own when none answers and leaves it running."""
import ctypes
import os
import select
import signal
import struct
import subprocess
import time

import pytest

from fake_cloud import answer_events
from veltra import BINARY, Veltra, XServer, daemons, desktop_env, end_daemons
from x_display import Display

CLI = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "cli", "orvane")
FAKE_DAEMON = os.path.join(os.path.dirname(__file__), "..", "support", "fake_daemon.py")
KEY = "orv_" + "V" * 43
CANNOT_START = "Не удалось запустить Orvane Veltra: "
# The program's own object linked with the test-hook lookup of a build without hooks.
NO_HOOKS = BINARY + "-no-hooks"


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


class Opens:
    """Names of the files opened in one folder, as inotify reports them (the standard library
    has no binding, so libc's is called directly)."""
    IN_OPEN = 0x20

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_OPEN) < 0:
            raise OSError(ctypes.get_errno(), "inotify")

    def close(self):
        os.close(self.fd)

    def wait_for(self, name, proc, timeout=90):
        """Returns once `name` has been opened; fails if `proc` ends or the time runs out."""
        deadline = time.monotonic() + timeout
        while True:
            assert proc.poll() is None, "the program ended with %d" % proc.returncode
            assert time.monotonic() < deadline, "%s was never opened" % name
            if not select.select([self.fd], [], [], 0.1)[0]:
                continue
            events = os.read(self.fd, 65536)
            offset = 0
            while offset < len(events):
                _, _, _, length = struct.unpack_from("iIII", events, offset)
                offset += 16 + length
                if events[offset - length:offset].rstrip(b"\0") == os.fsencode(name):
                    return


@pytest.mark.parametrize("binary, listens", [(BINARY, True), (NO_HOOKS, False)], ids=["hooks", "no-hooks"])
def test_only_a_build_with_test_hooks_opens_the_automation_socket(tmp_path, binary, listens):
    # Both programs run with the variable set on a display of their own until their page has
    # made its first commands (it reads the recent projects): the one with hooks then makes its
    # socket (waited for), the one without is given two seconds more, by which a listening
    # program has made it when its main page finished loading. The one without hooks is the
    # same program object and libraries with only the lookup every test hook goes through built
    # as in a release; its window stays up and no socket appears. The release preset itself
    # (optimised, every object without hooks) is not built here.
    env = desktop_env(str(tmp_path))
    socket_path = tmp_path / "automation.sock"
    env["ORVANE_TEST_AUTOMATION_SOCKET"] = str(socket_path)
    data = os.path.join(env["XDG_DATA_HOME"], "example.orvane.veltra")
    os.makedirs(data, mode=0o700)
    with open(os.path.join(data, "recent-projects.json"), "w") as f:
        f.write("[]")
    opens = Opens(data)
    with XServer() as x, open(tmp_path / "stderr", "w+") as errors:
        env["DISPLAY"] = x.display
        proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            opens.wait_for("recent-projects.json", proc)
            if listens:
                wait_for(lambda: socket_path.exists() or proc.poll() is not None)
            else:
                time.sleep(2)
            assert proc.poll() is None
            display = Display(x.display)
            assert display.has_window("Orvane Veltra")
            display.close()
            assert socket_path.exists() == listens
        finally:
            opens.close()
            proc.terminate()
            proc.wait(timeout=30)
            end_daemons(env["XDG_RUNTIME_DIR"])
