"""The desktop program driven through its automation socket, as the page drives it: the
dispatcher's own answers, the host's errors, channels and page scripts."""
import json
import os
import stat

import pytest

from veltra import Automation, CommandError, Veltra, XServer


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    with XServer() as x, Veltra(x, tmp_path_factory.mktemp("veltra")) as veltra:
        yield veltra


def test_the_socket_is_the_users_alone(app):
    mode = os.stat(app.socket_path).st_mode
    assert stat.S_ISSOCK(mode) and stat.S_IMODE(mode) == 0o600


def test_values_errors_and_unknown_names(app):
    a = app.automation
    assert a.invoke("pointer_click_available") is True
    assert a.invoke("voice_typing_available") is False
    cases = [
        ("read_project_notes", {}, "Откройте папку проекта"),
        ("no_such", {}, "Command no_such not found"),
        ("Read_project_notes", {}, "Command Read_project_notes not found"),
        ("open_system_settings", {}, "command open_system_settings missing required key section"),
        ("open_system_settings", {"section": 5},
         "command open_system_settings invalid type for key section: invalid type: integer `5`, expected a string"),
        ("open_system_settings", {"section": "Power"}, "Раздел настроек не поддерживается"),
    ]
    for name, args, text in cases:
        assert a.call(name, args) == {"id": a.next_id - 1, "error": text}, name


def test_page_scripts_run_in_the_main_page(app):
    assert app.automation.eval("return document.title") == "Orvane Veltra"
    assert app.automation.eval("return location.href") == "orvane://app/index.html"
    with pytest.raises(CommandError):
        app.automation.eval("throw new Error('boom')")


def test_channel_messages_are_forwarded_in_order_with_their_keys_as_sent(app):
    a = app.automation
    n = a.channel()
    a.eval("window.__ORVANE_BRIDGE__.deliver(%d, 0, [{\"b\":1,\"a\":2}, \"x\"]);"
           "window.__ORVANE_BRIDGE__.deliver(%d, 2, [3]); return null" % (n, n))
    assert a.messages(n, 3) == [{"b": 1, "a": 2}, "x", 3]
    assert list(a.channels[n][0]) == ["b", "a"]
    assert a.call("no_such", {"out": {"$channel": n + 100}})["error"] == "no page channel %d" % (n + 100)


def test_a_malformed_request_is_answered_not_dropped(app):
    a = app.automation
    a.sock.sendall(b"not json\n")
    assert a._line() == {"id": None, "error": "an automation request is one JSON object with an id"}
    assert a.invoke("voice_typing_available") is False


def test_a_call_beyond_the_bridge_limit_is_refused_and_the_next_is_answered(app):
    a = app.automation
    refused = a.eval("try { await window.__ORVANE__.invoke('read_project_notes', {pad: 'a'.repeat(64 << 20)});"
                     " return 'answered'; } catch (error) { return error; }")
    assert refused == "The page sent a bridge message larger than 64 MiB"
    # Ten megabytes still reach the command, which answers its own sentence.
    answered = a.eval("try { await window.__ORVANE__.invoke('read_project_notes', {pad: 'a'.repeat(10 << 20)});"
                      " return 'answered'; } catch (error) { return error; }")
    assert answered == "Откройте папку проекта"


# Requests holding a lone surrogate escape, which the strict reader refuses, with their ids.
LONE_SURROGATES = [
    (rb'{"id":41,"invoke":"read_project_notes","args":{"text":"\ud800"}}', 41),
    (rb'{"id":42,"invoke":"read_project_notes","args":{"text":"a\udc00b"}}', 42),
    (rb'{"id":43,"eval":"return \"\uDBFF\""}', 43),
    (rb'{"eval":"return 1","pad":"\ud800\u0041","id":"after"}', "after"),
]


def test_a_lone_surrogate_is_answered_as_the_page_bridge_answers_it(app):
    a = app.automation
    bridge = a.eval("try { await window.__ORVANE__.invoke('read_project_notes', {text: '\\ud800'});"
                    " return 'answered'; } catch (error) { return error; }")
    assert bridge == "The page sent a malformed bridge message"
    for line, ident in LONE_SURROGATES:
        a.sock.sendall(line + b"\n")
        assert a._line() == {"id": ident, "error": bridge}, line
    assert a.invoke("voice_typing_available") is False


def test_each_connection_is_answered_on_its_own(app):
    older = app.automation
    newer = Automation(app.socket_path)
    try:
        asks = [
            ("a command", lambda c: c.invoke("voice_typing_available"), False),
            ("a page script", lambda c: c.eval("return 'answered'"), "answered"),
            ("a command's error", lambda c: c.call("no_such")["error"], "Command no_such not found"),
        ]
        for what, ask, answer in asks:
            for connection in (older, newer):
                assert ask(connection) == answer, what
        # A channel's messages go to the connection that opened it.
        mine, theirs = older.channel(), newer.channel()
        older.eval("window.__ORVANE_BRIDGE__.deliver(%d, 0, ['older']);"
                   "window.__ORVANE_BRIDGE__.deliver(%d, 0, ['newer']); return null" % (mine, theirs))
        assert older.messages(mine, 1) == ["older"] and newer.messages(theirs, 1) == ["newer"]
        assert newer.eval("return 1") == 1 and older.eval("return 1") == 1
        assert (older.replies, newer.replies) == ({}, {})
        assert theirs not in older.channels and mine not in newer.channels
    finally:
        newer.close()
    # With the newer one gone, the older is still answered.
    assert older.invoke("voice_typing_available") is False
