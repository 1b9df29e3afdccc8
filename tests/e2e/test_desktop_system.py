"""The system tools in the real desktop program, called as its page calls them: an SSH check
through a planted client, the terminal's refusal, the performance report with the power
status, a GNOME Settings panel; and a client still running when the program is told to end
goes with it."""
import json
import os
import signal

import pytest

from processes import running, wait_for
from veltra import CommandError, Veltra, XServer, desktop_env

SSH = """#!/bin/sh
case " $* " in
  *" -- sleeper "*) echo $$ > '{folder}/sleeper.pid'; exec sleep 600 ;;
esac
printf 'up 1 day\\r\\n'; printf 'ORVANE_API_KEY=%s' "$ORVANE_API_KEY" >&2
"""


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    folder = tmp_path_factory.mktemp("veltra-system")
    (folder / "root" / "usr" / "bin").mkdir(parents=True)
    ssh = folder / "root" / "usr" / "bin" / "ssh"
    ssh.write_text(SSH.format(folder=folder))
    ssh.chmod(0o755)
    (folder / "share" / "applications").mkdir(parents=True)
    (folder / "record").write_text("#!/bin/sh\nprintf '%%s' \"$*\" > '%s/launched'\n" % folder)
    (folder / "record").chmod(0o755)
    (folder / "share" / "applications" / "gnome-display-panel.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Displays\nExec=%s/record display\nOnlyShowIn=GNOME;\n" % folder)
    with XServer() as x:
        env = desktop_env(str(folder), x.display, ORVANE_TEST_SYSTEM_ROOT=str(folder / "root"),
                          ORVANE_API_KEY="orv_" + "S" * 43, XDG_DATA_DIRS=str(folder / "share"),
                          XDG_CURRENT_DESKTOP="GNOME", DBUS_SYSTEM_BUS_ADDRESS="unix:path=%s/no-bus" % folder)
        with Veltra(x, folder, env=env) as veltra:
            veltra.tmp = folder
            yield veltra


def test_the_commands_answer_through_the_page(app):
    a = app.automation
    assert a.invoke("ssh_available") is True
    assert a.invoke("inspect_ssh", {"host": "web-01", "check": {"kind": "status"}}) == {
        "status": 0, "output": "up 1 day\n\nORVANE_API_KEY=", "truncated": False}
    assert a.invoke("terminal_available") is False
    assert a.call("run_terminal", {"script": "ls", "mode": "read_only", "output": {"$channel": a.channel()}})[
        "error"] == "Откройте папку проекта"

    diagnosis = a.invoke("windows_diagnose")
    assert list(diagnosis) == ["data", "power", "power_error"]
    assert list(diagnosis["data"])[:3] == ["cpu_percent", "memory_total_kib", "memory_free_kib"]
    assert diagnosis["power"]["kind"] == "plan" and diagnosis["power_error"] is None
    with pytest.raises(CommandError, match="Планы питания изменились. Обновите диагностику"):
        a.invoke("windows_change_power", {"expected": diagnosis["power"]["current"]["id"], "target": "performance"})

    assert a.invoke("open_system_settings", {"section": "display"}) is None
    wait_for(lambda: (app.tmp / "launched").exists() and (app.tmp / "launched").read_text() == "display")
    with pytest.raises(CommandError, match="Раздел настроек не поддерживается"):
        a.invoke("open_system_settings", {"section": "Display"})


def test_a_running_client_ends_with_the_program(app):
    a = app.automation
    a.sock.sendall(json.dumps({"id": 10 ** 6, "invoke": "inspect_ssh",
                               "args": {"host": "sleeper", "check": {"kind": "status"}}}).encode() + b"\n")
    pid_file = app.tmp / "sleeper.pid"
    wait_for(lambda: pid_file.exists() and pid_file.read_text().strip())
    pid = int(pid_file.read_text())
    assert running(pid)
    app.proc.send_signal(signal.SIGTERM)
    app.proc.wait(timeout=30)
    wait_for(lambda: not running(pid))
