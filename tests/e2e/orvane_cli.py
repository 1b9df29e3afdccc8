"""Running the built `orvane` in the process-level tests: a private HOME, XDG folders and
no session bus unless a test passes a keyring's environment, so no test ever reaches the
developer's own profile, keyring or daemon."""
import os
import subprocess
import tempfile

import pytest

from keyring_session import KeyringSession

BINARY = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "cli", "orvane")
KEY = "orv_" + "K" * 20 + "-_" + "q" * 21  # a well-formed API key
SERVICE = "example.orvane.veltra"


def isolated_env(folder, **extra):
    """An environment whose profile, runtime folder and bus all lie in `folder`."""
    home = os.path.join(folder, "home")
    run = os.path.join(folder, "run")
    os.makedirs(home, exist_ok=True)
    os.makedirs(run, mode=0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("ORVANE_", "XDG_", "DBUS_")) or k == "ORVANE_BINARY_DIR"}
    env.update(HOME=home, XDG_RUNTIME_DIR=run, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(run, "no-bus"))
    env.update(extra)
    return env


def run(*args, env, input=None, cwd=None, timeout=60):
    """Runs orvane to its end; stdout and stderr as text."""
    return subprocess.run([BINARY, *args], env=env, input=input, cwd=cwd, capture_output=True,
                          timeout=timeout, text=True, encoding="utf-8", errors="surrogateescape")


class Sandbox:
    """A temporary folder with an isolated environment for one test module."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="orvane-cli-")
        self.folder = self._dir.name
        self.env = isolated_env(self.folder)

    def close(self):
        self._dir.cleanup()


# Peers shared by the tests of one module; import them into a test module to use them.
@pytest.fixture(scope="module")
def keyring():
    with KeyringSession() as k:
        yield k
