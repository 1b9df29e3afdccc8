"""orvane-system-report as the desktop program runs it: one line of JSON with the report's
keys in order, memory as /proc/meminfo tells it, the root file system as statvfs tells it,
and the session's autostart entries from the XDG folders it is given."""
import json
import os
import subprocess

BINARY = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "desktop", "src", "orvane-system-report")


def meminfo(key):
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def report(env):
    out = subprocess.run([BINARY], env=env, capture_output=True, timeout=30)
    assert (out.returncode, out.stderr) == (0, b"")
    assert out.stdout.endswith(b"}\n") and out.stdout.count(b"\n") == 1
    return json.loads(out.stdout)


def test_the_report_reads_the_machine_and_the_session(tmp_path):
    home, system, other = tmp_path / "config", tmp_path / "xdg", tmp_path / "xdg2"
    for folder in (home, system, other):
        (folder / "autostart").mkdir(parents=True)
    (home / "autostart" / "notes.desktop").write_text("[Desktop Entry]\nName=Заметки (мои)\n")
    (system / "autostart" / "notes.desktop").write_text("[Desktop Entry]\nName=Заметки\n")
    (home / "autostart" / "tracker.desktop").write_text("[Desktop Entry]\nHidden=true\n")
    (other / "autostart" / "tracker.desktop").write_text("[Desktop Entry]\nName=Tracker\n")
    (other / "autostart" / "plain.desktop").write_text("[Desktop Entry]\nExec=plain\n")
    env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "XDG_CONFIG_HOME": str(home),
           "XDG_CONFIG_DIRS": "%s:relative:%s" % (system, other)}

    data = report(env)
    assert list(data) == ["cpu_percent", "memory_total_kib", "memory_free_kib", "drive", "disk_free_bytes",
                          "disk_total_bytes", "startup"]
    assert isinstance(data["cpu_percent"], int) and 0 <= data["cpu_percent"] <= 100
    assert data["memory_total_kib"] == meminfo("MemTotal")
    assert abs(data["memory_free_kib"] - meminfo("MemAvailable")) < data["memory_total_kib"] // 20
    disk = os.statvfs("/")
    assert data["drive"] == "/"
    assert data["disk_total_bytes"] == disk.f_blocks * disk.f_frsize
    assert abs(data["disk_free_bytes"] - disk.f_bavail * disk.f_frsize) < 2 ** 30
    assert data["startup"] == ["plain", "Заметки (мои)"]

    for i in range(35):
        (system / "autostart" / ("n%02d.desktop" % i)).write_text("[Desktop Entry]\nName=N%02d\n" % i)
    assert report(env)["startup"] == ["N%02d" % i for i in range(30)]
