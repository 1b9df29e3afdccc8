"""The end of the session (SIGTERM) in the middle of each long command of the real desktop
program: a named fill waiting for its confirmation, a download with the site's session, an
update save, an npm install, an SSH check, an agent run and a Git run that blocks. Each
time the program is gone within 5 seconds, the processes it started have ended, and no
temporary file or folder of the unfinished work is left. One program start per case; the display, the site, the fake
cloud, the release signer and the silent registry are shared."""
import base64
import json
import os
import signal
import subprocess
import sys
import time

import pytest

from processes import running, wait_for
from release_signer import ReleaseSigner, installer_name, manifest
from site_server import SiteServer
from veltra import Veltra, XServer, desktop_env
from x_display import Display

SUPPORT = os.path.join(os.path.dirname(__file__), "..", "support")
KEY = "orv_" + "C" * 43
INSTALLER = b"MZ\x90\x00 the installer of 0.2.0 " * 4000
GONE_WITHIN = 5


@pytest.fixture(scope="module")
def xserver():
    with XServer() as x:
        yield x


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    with SiteServer(tmp_path_factory.mktemp("site")) as server:
        yield server
        open(os.path.join(server.folder, "release-closing"), "w").close()  # the held body ends


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    return ReleaseSigner(tmp_path_factory.mktemp("signer"))


@pytest.fixture(scope="module")
def registry(tmp_path_factory):
    """An npm registry that takes connections and never answers, so npm stays at work."""
    folder = tmp_path_factory.mktemp("registry")
    peer = subprocess.Popen([sys.executable, os.path.join(SUPPORT, "https_peer.py"), "silent", str(folder / "files")],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    started = json.loads(peer.stdout.readline())
    yield {"url": "https://127.0.0.1:%d/" % started["port"], "ca_file": started["ca_file"]}
    peer.kill()
    peer.wait()


def descendants(pid):
    """The processes below `pid`, but for the local daemon, which outlives the program on
    purpose, and what it started."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                if f.read().split(b"\0")[1:2] == [b"--local-daemon"]:
                    parents[int(entry)] = -1
        except (OSError, IndexError, ValueError):
            continue
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent:
                found.append(child)
                frontier.append(child)
    return found


def program(pid):
    """The name of the program `pid` runs."""
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except OSError:
        return ""


def holds_file_in(pid, folder):
    """Whether the program has a file open in `folder`, named or not."""
    fds = "/proc/%d/fd" % pid
    for fd in os.listdir(fds):
        try:
            if os.readlink(os.path.join(fds, fd)).startswith(str(folder) + "/"):
                return True
        except OSError:
            continue
    return False


def send(app, name, args):
    """Calls a command without waiting for its answer."""
    app.automation.sock.sendall(json.dumps({"id": 10 ** 6, "invoke": name, "args": args}).encode() + b"\n")


def live_page(app, address):
    assert app.automation.invoke("preview_site", {"address": address, "interactive": True}) is None
    wait_for(lambda: "error" not in app.automation.call("browser_forms"))


def named_fill(app, world):
    live_page(app, world["site"].http("/forms"))
    send(app, "browser_fill_named", {"label": "E-mail", "value": "me@site.test"})
    display = Display(world["display"])
    try:
        wait_for(lambda: display.has_window("Заполнить поле на сайте"))
    finally:
        display.close()


def session_download(app, world):
    site = world["site"]
    live_page(app, site.http("/forms"))
    send(app, "save_browser_file", {"address": site.http("/held/closing"),
                                    "destination": str(world["folder"] / "file.bin"), "browserSession": True})
    wait_for(lambda: holds_file_in(app.proc.pid, world["folder"]))


def update_save(app, world):
    cloud, name = world["cloud"], installer_name("0.2.0")
    cloud.reply("GET", "/releases/cli/" + name, body_b64=base64.b64encode(INSTALLER).decode(),
                chunk_size=len(INSTALLER) // 2, delay=3600)
    send(app, "save_veltra_update", {"version": "0.2.0", "destination": str(world["folder"] / name)})
    wait_for(lambda: holds_file_in(app.proc.pid, world["folder"]))


def npm_install(app, world):
    registry, project = world["registry"], world["folder"]
    made = subprocess.run([sys.executable, os.path.join(SUPPORT, "npm_fixture.py"), str(project.parent / "packages"),
                           str(project), registry["url"], str(project.parent / "marker")])
    assert made.returncode == 0
    root = app.automation.invoke("open_workspace", {"path": str(project)})["path"]
    send(app, "install_npm", {"project": root})

    def npm_runs():
        private = [p for p in os.listdir(project) if p.startswith(".orvane-npm-")]
        return private and any(program(pid).startswith("node") for pid in descendants(app.proc.pid))
    wait_for(npm_runs)


def ssh_check(app, world):
    send(app, "inspect_ssh", {"host": "held", "check": {"kind": "status"}})
    wait_for(lambda: (world["folder"].parent / "proxy.pid").exists())


def agent_run(app, world):
    cloud, project = world["cloud"], world["folder"]
    (project / "app.py").write_text("print('привет')\n")
    root = app.automation.invoke("open_workspace", {"path": str(project)})["path"]
    cloud.reply("POST", "/chat", head_delay=3600)
    asked = len(cloud.requests)
    send(app, "start_agent", {"job": {"task": "Поправь приветствие", "mode": "workspace_write", "verification": None},
                              "role": "coder", "model": None, "events": {"$channel": app.automation.channel()}})
    wait_for(lambda: any(r.path.endswith("/chat") for r in cloud.requests[asked:]))


def blocked_git(app, world):
    """Opening a repository whose configuration includes a FIFO: Git waits on it for a writer."""
    project = world["folder"]
    subprocess.run(["git", "init", "-q", str(project)], check=True, capture_output=True)
    fifo = project.parent / "held"
    os.mkfifo(fifo)
    with open(project / ".git" / "config", "a") as config:
        config.write("[include]\n\tpath = %s\n" % fifo)
    send(app, "open_workspace", {"path": str(project)})
    wait_for(lambda: any(program(pid) == "git" for pid in descendants(app.proc.pid)))


def plant_ssh(folder):
    """The real OpenSSH client, told by its configuration to reach the host through a proxy
    that never connects: the check waits as it would for a slow server."""
    (folder / "root" / "usr" / "bin").mkdir(parents=True)
    config = folder / "ssh_config"
    config.write_text("Host held\n  ProxyCommand /bin/sh -c 'echo $$ > %s/proxy.pid; exec sleep 3600'\n" % folder)
    ssh = folder / "root" / "usr" / "bin" / "ssh"
    ssh.write_text("#!/bin/sh\nexec /usr/bin/ssh -F '%s' \"$@\"\n" % config)
    ssh.chmod(0o755)
    return {"ORVANE_TEST_SYSTEM_ROOT": str(folder / "root")}


CASES = {
    "named fill": (named_fill, lambda world: {}, []),
    "session download": (session_download, lambda world: {}, []),
    "update save": (update_save,
                    lambda world: {**world["cloud"].env(), "ORVANE_TEST_UPDATE_KEY": world["signer"].public_key}, []),
    "npm install": (npm_install, lambda world: {"ORVANE_TEST_NPM_REGISTRY": world["registry"]["url"],
                                                "ORVANE_TEST_CA_FILE": world["registry"]["ca_file"]},
                    ["package-lock.json", "package.json"]),
    "ssh check": (ssh_check, lambda world: plant_ssh(world["folder"].parent), []),
    "agent run": (agent_run, lambda world: {**world["cloud"].env(), "ORVANE_API_KEY": KEY}, ["app.py"]),
    "blocked git": (blocked_git, lambda world: {}, [".git"]),
}


@pytest.mark.parametrize("case", list(CASES))
def test_the_end_of_the_session_ends_the_program_in_the_middle_of_a_long_command(
        case, xserver, site, cloud, signer, registry, tmp_path):
    begin, extra_env, kept = CASES[case]
    folder = tmp_path / "work"
    folder.mkdir()
    world = {"site": site, "cloud": cloud, "signer": signer, "registry": registry, "folder": folder,
             "display": xserver.display}
    if case == "update save":
        cloud.reply("GET", "/releases/cli/veltra-update-v1.json",
                    json=signer.catalog(manifest("0.2.0", INSTALLER)), times=0)
    home = tmp_path / "veltra"
    home.mkdir()
    env = desktop_env(str(home), xserver.display, **extra_env(world))
    with Veltra(xserver, home, env=env) as app:
        begin(app, world)
        started = descendants(app.proc.pid)
        app.proc.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + GONE_WITHIN
        app.proc.wait(timeout=GONE_WITHIN)
        wait_for(lambda: not any(running(pid) for pid in started), timeout=max(0.1, deadline - time.monotonic()))
        assert sorted(os.listdir(folder)) == kept
