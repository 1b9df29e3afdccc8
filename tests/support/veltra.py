"""The real `orvane-veltra` under a private X server, driven through its automation socket
(test builds only): requests run as page code in the main view through the real bridge.

    with XServer() as x, Veltra(x, folder) as app:
        assert app.automation.invoke("voice_typing_available") is False

Page steps as a person takes them, with the window tests' page helpers in scope:
`page_shown(app)` once, then `page(app, "await press('Войти'); return true")`.
"""
import contextlib
import json
import os
import signal
import socket
import subprocess
import time

BINARY = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "desktop", "src", "orvane-veltra")


class XServer:
    """Xvfb on a free display number, told by the server itself."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def desktop_env(folder, display=None, **extra):
    """A private profile in `folder`, no session bus, WebKit drawing without a GPU."""
    home = os.path.join(folder, "home")
    run = os.path.join(folder, "run")
    os.makedirs(home, exist_ok=True)
    os.makedirs(run, mode=0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("ORVANE_", "XDG_", "DBUS_", "WAYLAND_", "DISPLAY"))}
    env.update(HOME=home, XDG_RUNTIME_DIR=run, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(run, "no-bus"),
               GDK_BACKEND="x11", NO_AT_BRIDGE="1", GTK_A11Y="none", WEBKIT_DISABLE_DMABUF_RENDERER="1")
    if os.getuid() == 0:  # WebKit's sandbox cannot run as root
        env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
    if display:
        env["DISPLAY"] = display
    env.update(extra)
    return env


class CommandError(Exception):
    """The page's rejection text of a command."""


class Automation:
    """One connection to the automation socket. Replies are matched by id; channel messages
    are kept per channel in the order they arrived."""

    def __init__(self, path, timeout=60):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        self.buffer = b""
        self.next_id = 1
        self.replies = {}
        self.channels = {}

    def close(self):
        self.sock.close()

    def _line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the automation socket closed")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def _pump(self):
        message = self._line()
        if "channel" in message and "id" not in message:
            self.channels.setdefault(message["channel"], []).append(message["message"])
        else:
            self.replies[message["id"]] = message

    def request(self, **fields):
        """The reply object {"id", "ok"} or {"id", "error"}."""
        ident = self.next_id
        self.next_id += 1
        self.sock.sendall(json.dumps({"id": ident, **fields}, ensure_ascii=False).encode() + b"\n")
        while ident not in self.replies:
            self._pump()
        return self.replies.pop(ident)

    def call(self, name, args=None):
        """The reply object of one command call."""
        return self.request(invoke=name, args=args or {})

    def invoke(self, name, args=None):
        """The command's value; its error text raises CommandError."""
        reply = self.call(name, args)
        if "error" in reply:
            raise CommandError(reply["error"])
        return reply["ok"]

    def channel(self):
        """A new page channel's number; pass {"$channel": n} in a command's arguments."""
        reply = self.request(channel=True)
        self.channels.setdefault(reply["ok"], [])
        return reply["ok"]

    def eval(self, body):
        """What `body`, run as an async function in the main page, returns."""
        reply = self.request(eval=body)
        if "error" in reply:
            raise CommandError(reply["error"])
        return reply["ok"]

    def messages(self, channel, count, timeout=30):
        """The first `count` messages of a channel, waiting for them to arrive."""
        deadline = time.monotonic() + timeout
        while len(self.channels.get(channel, [])) < count:
            if time.monotonic() > deadline:
                raise TimeoutError("channel %d has %d messages" % (channel, len(self.channels.get(channel, []))))
            self._pump()
        return self.channels[channel][:count]


def daemons(runtime_dir):
    """Pids of the `--local-daemon` processes whose runtime folder is `runtime_dir`: the
    daemons a desktop program of that environment started, detached from it."""
    found = []
    marker = ("XDG_RUNTIME_DIR=" + runtime_dir).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                args = f.read().split(b"\0")
            if len(args) < 2 or args[1] != b"--local-daemon":
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if marker in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def end_daemons(runtime_dir, timeout=20):
    for pid in daemons(runtime_dir):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            continue
    deadline = time.monotonic() + timeout
    while daemons(runtime_dir) and time.monotonic() < deadline:
        time.sleep(0.05)
    for pid in daemons(runtime_dir):
        os.kill(pid, signal.SIGKILL)


class Veltra:
    """The desktop program with its automation socket; stopped with SIGTERM, then killed."""

    def __init__(self, xserver, folder, args=(), env=None, start_timeout=90):
        self.folder = str(folder)
        self.socket_path = os.path.join(self.folder, "automation.sock")
        self.env = env or desktop_env(self.folder, xserver.display if xserver else None)
        self.env["ORVANE_TEST_AUTOMATION_SOCKET"] = self.socket_path
        self.stderr = open(os.path.join(self.folder, "veltra.stderr"), "w+")
        self.proc = subprocess.Popen([BINARY, *args], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr, start_new_session=True)
        deadline = time.monotonic() + start_timeout
        while not os.path.exists(self.socket_path):
            if self.proc.poll() is not None:
                raise RuntimeError("orvane-veltra ended with %d: %s" % (self.proc.returncode, self.errors()))
            if time.monotonic() > deadline:
                raise TimeoutError("no automation socket: " + self.errors())
            time.sleep(0.05)
        self.automation = Automation(self.socket_path)

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def stop(self):
        self.automation.close()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        end_daemons(self.env["XDG_RUNTIME_DIR"])
        self.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


@contextlib.contextmanager
def veltra_on_cloud(cloud, folder, key):
    """The program on a display of its own, speaking to `cloud` with `key` as its API key."""
    with XServer() as x:
        env = desktop_env(str(folder), x.display, ORVANE_API_KEY=key, **cloud.env())
        with Veltra(x, folder, env=env) as veltra:
            yield veltra


# The page helpers of the window tests as well (desktop/testing/page_helpers.js: wait, press,
# ready, type, messages...), put before each step's body.
HELPERS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "desktop", "testing", "page_helpers.js")
with open(HELPERS_FILE, encoding="utf-8") as helpers:
    PAGE_HELPERS = helpers.read()


def page(app, body):
    """What the page step `body` returns, run as an async function with the helpers in scope."""
    return app.automation.eval(PAGE_HELPERS + body)


def page_shown(app):
    """Whether the page's view showed, waited for as a person would."""
    return page(app, "return !!(await wait(() => document.querySelector('.veltra'), 'the page'))")


def planted_browser(env, folder):
    """A default handler for https addresses in the program's own XDG folders: it writes the
    address it is given to `opened` instead of starting a browser (whole: the file appears
    with the address in it)."""
    apps = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    recorder = os.path.join(folder, "record-browser")
    with open(recorder, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s" "$1" > %s/opened.part && mv %s/opened.part %s/opened\n'
                % (folder, folder, folder))
    os.chmod(recorder, 0o755)
    with open(os.path.join(apps, "record-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/https;\n" % recorder)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=record-browser.desktop\n")
