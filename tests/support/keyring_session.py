"""A private keyring for process-level tests: gnome-keyring's Secret Service on a D-Bus
session bus of its own, in a temporary HOME and XDG_RUNTIME_DIR, unlocked with a throwaway
password. It never touches the developer's keyring; the bus listens only in the temporary
folder and activates no services. Leaving the `with` block ends the bus, the shell and the
keyring by process group and removes the folder. The C++ twin is tests/support/keyring.hpp.

    from keyring_session import KeyringSession

    @pytest.fixture
    def keyring():
        with KeyringSession() as k:
            yield k

    def test_login_stores_the_key(keyring, tmp_path):
        subprocess.run([orvane, "login"], env=keyring.env, check=True)
        assert keyring.lookup("example.orvane.veltra", "device-token") == key_utf16le

`env` is the inherited environment with HOME, XDG_* and DBUS_SESSION_BUS_ADDRESS pointing at
the keyring; pass it (or `keyring.env | {...}`) to every process that may use the store.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

SUPPORT = os.path.dirname(os.path.abspath(__file__))


class KeyringSession:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orvane-keyring-")
        self.process = None
        home = os.path.join(self.folder, "home")
        run = os.path.join(self.folder, "run")
        os.makedirs(home)
        os.makedirs(run, mode=0o700)
        self.env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=run,
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env.pop("ORVANE_API_KEY", None)

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _start(self):
        config = os.path.join(self.folder, "bus.conf")
        with open(os.path.join(SUPPORT, "keyring_bus.conf")) as f:
            template = f.read()
        with open(config, "w") as f:
            f.write(template.replace("@DIR@", self.folder))
        start_env = dict(self.env, KEYRING_PASSWORD="orvane-test-keyring")
        start_env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            ["/usr/bin/dbus-run-session", "--config-file=" + config, "--",
             "/bin/sh", os.path.join(SUPPORT, "keyring_daemon.sh")],
            env=start_env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, start_new_session=True)
        address = self.process.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("the keyring's bus did not report its address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._wait_until_ready()

    def _wait_until_ready(self, timeout=15.0):
        """Ready when the Secret Service answers with a default collection (the login
        keyring that --unlock created); the bus activates nothing, so asking early fails."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            reply = subprocess.run(
                ["/usr/bin/dbus-send", "--session", "--print-reply",
                 "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                 "org.freedesktop.Secret.Service.ReadAlias", "string:default"],
                env=self.env, capture_output=True, timeout=5)
            if reply.returncode == 0 and b"/org/freedesktop/secrets/collection/" in reply.stdout:
                return
            time.sleep(0.02)
        raise RuntimeError("the keyring did not become ready")

    def close(self):
        if self.process is not None:
            group = self.process.pid
            _signal_group(group, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                _signal_group(group, signal.SIGKILL)
                self.process.wait()
            # The bus and the keyring are not our children: wait until they have ended.
            deadline = time.monotonic() + 5
            while group_alive(group) and time.monotonic() < deadline:
                time.sleep(0.01)
            _signal_group(group, signal.SIGKILL)
            self.process.stdout.close()
            self.process = None
        shutil.rmtree(self.folder, ignore_errors=True)

    def secret_tool(self, *args, input=None):
        """Runs secret-tool, an independent client of the same store."""
        return subprocess.run(["/usr/bin/secret-tool", *args], env=self.env, input=input,
                              capture_output=True, timeout=10)

    def lookup(self, service, user):
        """The stored secret's bytes, or None when there is no such entry."""
        result = self.secret_tool("lookup", "service", service, "user", user)
        return result.stdout if result.returncode == 0 else None

    def store(self, service, user, secret, label="test"):
        self.secret_tool("store", "--label=" + label, "service", service, "user", user,
                         input=secret).check_returncode()

    def clear(self, service, user):
        self.secret_tool("clear", "service", service, "user", user)


def _signal_group(group, sig):
    try:
        os.killpg(group, sig)
    except ProcessLookupError:
        pass


def group_alive(group):
    """Whether a process of the group still runs. Ended processes whose parent is gone wait
    as zombies until init reaps them; they do not count."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            return True
    return False
