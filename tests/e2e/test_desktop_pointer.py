"""Pointer control, voice typing and the Word dialogs in the real desktop program under Xvfb:
the pointer is read back from the X server, native boxes are answered with keys typed through
XTest, and the page records what reached it."""
import json
import time

import pytest

from processes import wait_for
from veltra import Veltra, XServer
from x_display import ESCAPE, RETURN, Display


@pytest.fixture(scope="module")
def desk(tmp_path_factory):
    with XServer() as x, Veltra(x, tmp_path_factory.mktemp("veltra-pointer")) as app:
        display = Display(x.display)
        app.automation.eval("window.__seen = [];"
                            "document.addEventListener('click', e => __seen.push(['click', e.screenX, e.screenY]), true);"
                            "document.addEventListener('keydown', e => __seen.push(['key', e.key]), true);"
                            "return null")
        yield app, display
        display.close()


def seen(app, count=0, settle=0.5):
    """The input the page has heard since the last call: once `count` events have come (input
    reaches the page's process after the command's answer), and any that come within `settle`
    seconds more, which are none when the program is right."""
    wait_for(lambda: app.automation.eval("return __seen.length") >= count)
    time.sleep(settle)
    return app.automation.eval("return __seen.splice(0)")


def answer_box(app, display, command, args, title, keysym):
    """Calls a command that opens a native box, types `keysym` into the box, and answers the
    command's reply."""
    a = app.automation
    ident = a.next_id
    a.next_id += 1
    a.sock.sendall(json.dumps({"id": ident, "invoke": command, "args": args}).encode() + b"\n")
    deadline = time.monotonic() + 30
    while not display.has_window(title):
        assert time.monotonic() < deadline, "no box titled " + title
        time.sleep(0.1)
    time.sleep(0.3)  # the box takes the focus once it is shown
    display.type_key(keysym)
    while ident not in a.replies:
        a._pump()
    return a.replies.pop(ident)


def test_the_pointer_moves_only_to_points_on_the_screen(desk):
    app, display = desk
    a = app.automation
    assert a.invoke("move_pointer", {"x": 300, "y": 200}) is None
    assert display.pointer() == (300, 200)
    for x, y in [(1600, 10), (-1, 10), (10, 1000), (-100000, 0)]:
        assert a.call("move_pointer", {"x": x, "y": y})["error"] == "Укажите координаты в пределах подключённого экрана"
    assert a.call("move_pointer", {"x": 2**31, "y": 0})["error"] == (
        "command move_pointer invalid type for key x: invalid value: integer `2147483648`, expected i32")
    assert display.pointer() == (300, 200)
    assert seen(app) == []


def test_a_click_happens_once_at_the_point_only_when_the_user_allows_it(desk):
    app, display = desk
    title = "Разрешить щелчок на рабочем столе"
    assert answer_box(app, display, "click_pointer", {"x": 400, "y": 250}, title, ESCAPE)["ok"] is False
    assert display.pointer() != (400, 250) and seen(app) == []
    assert answer_box(app, display, "click_pointer", {"x": 400, "y": 250}, title, RETURN)["ok"] is True
    assert display.pointer() == (400, 250)
    assert seen(app, count=1) == [["click", 400, 250]]


def test_voice_typing_is_not_offered_and_sends_no_key(desk):
    app, _ = desk
    a = app.automation
    assert a.invoke("voice_typing_available") is False
    assert a.call("start_voice_typing")["error"] == "Windows не открыла диктовку. Нажмите Win+H в поле ввода"
    assert seen(app) == []


def test_word_dialogs_are_native_and_a_cancel_answers_null(desk):
    app, display = desk
    reply = answer_box(app, display, "open_word", {}, "Открыть документ Word", ESCAPE)
    assert "ok" in reply and reply["ok"] is None
    assert app.automation.call("save_word")["error"] == "command save_word missing required key text"
