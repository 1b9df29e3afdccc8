"""The demo as scripts/demo runs it after its set-up and build (tests/support/demo_tour.py), here
against this build and without a display: the command-line half, then the desktop tour under
Xvfb. Every command-line step shows what it is there to show, each of the tour's pictures is a
PNG of the window, and nothing the demo started or wrote in its temporary folders is left."""
import os
import re
import signal
import struct
import subprocess
import zlib

import pytest

from processes import running, wait_for

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "demo_tour.py")

# Each command-line step, as the demo prints it, and a text its output shows.
STEPS = [
    ("$ orvane login --no-browser", "Устройство подключено"),
    ('$ orvane -p "Что умеет Orvane?"', "Это демонстрационный ответ Orvane."),
    ('$ orvane agent --правки "Уточни описание в README.md"', "В README.md уточнено описание примера."),
    ("$ cat README.md", "Маленький пример: сложение и умножение чисел."),
    ("$ orvane outline calc.py", "5  function multiply"),
    ("$ orvane search add", "calc.py:2:     def add(self, a, b):"),
    ("$ orvane status", '{"daemon":false}'),
    ("$ orvane logout", "Ключ отозван. Вы вышли из аккаунта"),
]

PICTURES = ["1-signed-in", "2-answer", "3-task", "4-review", "5-accepted"]


def ours(marker):
    """Pids of live processes whose command line or environment names `marker`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read()
        except OSError:
            continue
        if (marker.encode() in cmdline or marker.encode() in environ) and running(int(entry)):
            found.append(int(entry))
    return found


def png_pixels(path):
    """Width, height and the RGB bytes of an 8-bit RGB PNG with unfiltered rows."""
    with open(path, "rb") as f:
        data = f.read()
    assert data.startswith(b"\x89PNG\r\n\x1a\n"), path
    pos, chunks = 8, {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks[kind] = chunks.get(kind, b"") + data[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 2), path
    raw = zlib.decompress(chunks[b"IDAT"])
    stride = width * 3 + 1
    assert len(raw) == stride * height and all(raw[row * stride] == 0 for row in range(height)), path
    return width, height, b"".join(raw[row * stride + 1:(row + 1) * stride] for row in range(height))


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    """The demo's output, its temporary folder and its pictures' folder."""
    folder = tmp_path_factory.mktemp("demo")
    temp = folder / "tmp"
    temp.mkdir()
    pictures = folder / "pictures"
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TMPDIR"] = str(temp)
    try:
        done = subprocess.run(["/usr/bin/python3", DEMO, str(pictures)], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=480)
        yield done, temp, pictures
    finally:
        for pid in ours(str(temp)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def sections(output):
    """The demo's output, each printed command line with what followed it."""
    found, title = {}, None
    for line in output.splitlines():
        if line.startswith("$ "):
            title = line
            found[title] = ""
        elif title:
            found[title] += line + "\n"
    return found


def test_the_demo_ends_well(demo):
    done, _temp, _pictures = demo
    assert done.returncode == 0, done.stdout


@pytest.mark.parametrize("step,shown", STEPS)
def test_each_command_line_step_shows_what_it_is_for(demo, step, shown):
    done, _temp, _pictures = demo
    output = sections(done.stdout)
    assert step in output, done.stdout
    assert shown in output[step] and "код завершения" not in output[step], output[step]


@pytest.mark.parametrize("name", PICTURES)
def test_each_picture_shows_the_window(demo, name):
    done, _temp, pictures = demo
    path = str(pictures / (name + ".png"))
    assert re.search(r": %s$" % re.escape(path), done.stdout, re.M), done.stdout
    width, height, rgb = png_pixels(path)
    assert width >= 800 and height >= 500, (width, height)
    # A drawn window has text, borders and controls: many colours, not one blank fill.
    colours = {rgb[i:i + 3] for i in range(0, len(rgb), 3)}
    assert len(colours) >= 64, len(colours)


def test_nothing_the_demo_started_or_wrote_is_left(demo):
    _done, temp, pictures = demo
    try:
        wait_for(lambda: not ours(str(temp)))
    except AssertionError:
        pytest.fail("still running: %s" % [open("/proc/%d/cmdline" % pid).read() for pid in ours(str(temp))])
    assert os.listdir(temp) == []
    assert sorted(os.listdir(pictures)) == [name + ".png" for name in PICTURES]
