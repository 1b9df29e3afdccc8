"""The page of the real orvane-veltra under Xvfb, used as a person uses it: signing in and
out through the device flow with the key in a private keyring, a streamed answer, and a CR LF
file edited with keys typed through XTest, applied and undone."""
import json
import os

import pytest

from fake_cloud import DEFAULT_TOKEN, FakeCloud, answer_events
from keyring_session import KeyringSession
from processes import wait_for
from veltra import Veltra, XServer, desktop_env, page, page_shown, planted_browser
from x_display import Display

SERVICE = "example.orvane.veltra"
KEY = "orv_" + "P" * 43

def test_signing_in_and_out_through_the_device_flow(tmp_path):
    with FakeCloud() as cloud, KeyringSession() as keyring, XServer() as x:
        cloud.device_flow(["pending", "token"])
        env = desktop_env(str(tmp_path), x.display, **cloud.env())
        env["DBUS_SESSION_BUS_ADDRESS"] = keyring.env["DBUS_SESSION_BUS_ADDRESS"]
        planted_browser(env, str(tmp_path))
        with Veltra(x, tmp_path, env=env) as app:
            assert page_shown(app), app.errors()
            page(app, "(await ready('Войти')).click(); return true")
            pending = page(app, """return await wait(() => [...document.querySelectorAll('[role=status]')]
                                     .map((n) => n.textContent).find((s) => s.startsWith('Сверьте')), 'the code')""")
            assert pending == "Сверьте в браузере код ABCD-1234 и подтвердите вход."
            # The system's handler gets the address after the page has shown the code.
            wait_for((tmp_path / "opened").exists)
            assert (tmp_path / "opened").read_text() == "https://orvane.example/cli/auth#code=ABCD-1234"
            chip = page(app, "return await wait(() => document.querySelector('.quota')?.textContent, 'the quota')")
            assert chip == "Сегодня 7 из 2000"
            assert keyring.lookup(SERVICE, "device-token").decode("utf-16-le") == DEFAULT_TOKEN
            # Signed in, the page asks for the catalogue: the model select fills.
            models = page(app, """await wait(() => document.querySelectorAll('select.model-select option').length === 3, 'the models');
                                  return [...document.querySelectorAll('select.model-select option')].map((o) => o.textContent)""")
            assert models == ["Модель · авто", "Orvane Large", "Orvane Fast"]

            page(app, "await press('Инструменты'); await press('Выйти'); return true")
            assert page(app, "return !!(await wait(() => byName('button', 'Войти'), 'Войти'))")
            assert keyring.lookup(SERVICE, "device-token") is None
            revoke = [r for r in cloud.requests if r.path.endswith("/auth/revoke")]
            assert len(revoke) == 1 and revoke[0].header("Authorization") == "Bearer " + DEFAULT_TOKEN
            assert page(app, "return document.querySelectorAll('.quota').length") == 0


CRLF = b"alpha\r\nbeta\r\ngamma\r\n"


@pytest.fixture(scope="module")
def signed(tmp_path_factory):
    """The program signed in by the key variable, with a CR LF project among its recent ones."""
    folder = tmp_path_factory.mktemp("veltra-flows")
    project = folder / "crlf-project"
    project.mkdir()
    (project / "notes.txt").write_bytes(CRLF)
    with FakeCloud() as cloud, XServer() as x:
        env = desktop_env(str(folder), x.display, ORVANE_API_KEY=KEY, **cloud.env())
        data = os.path.join(env["XDG_DATA_HOME"], SERVICE)
        os.makedirs(data)
        with open(os.path.join(data, "recent-projects.json"), "w") as f:
            json.dump([str(project)], f)
        with Veltra(x, folder, env=env) as app:
            assert page_shown(app), app.errors()
            display = Display(x.display)
            try:
                yield app, cloud, project, display
            finally:
                display.close()


def test_a_streamed_answer_grows_and_ends_as_one_message(signed):
    app, cloud, _project, _display = signed
    text = "Первая часть ответа, вторая часть ответа и третья часть ответа."
    pieces = [text[i:i + 8] for i in range(0, len(text), 8)]
    cloud.reply("POST", "/chat", events=answer_events(text, pieces=pieces), chunk_size=40, delay=0.12)
    seen = page(app, """
        await wait(() => !document.querySelector('select.model-select').disabled, 'the model select');
        await send('Расскажи по частям');
        const seen = [];
        await wait(() => {
          const progress = document.querySelector('.messages > article.message.assistant:last-of-type');
          const now = progress?.textContent;
          if (now && now !== seen.at(-1)) seen.push(now);
          // The usage line comes with the finished answer.
          return document.querySelector('.usage');
        }, 'the usage line');
        return seen;""")
    grown = [s for s in seen if s != "Ждём ответ…"]
    assert len(grown) >= 3, seen
    assert all(text.startswith(s) for s in grown), seen
    assert page(app, "return messages()") == ["Расскажи по частям", text]
    assert page(app, "return document.querySelector('.usage').textContent") == "Вход 12 · Выход 34"
    sent = [r for r in cloud.requests if r.path.endswith("/chat")][-1].json()
    assert sent["messages"] == [{"role": "user", "content": "Расскажи по частям"}]


def test_a_crlf_file_keeps_its_line_breaks_through_an_edit_and_its_undo(signed):
    app, _cloud, project, display = signed
    notes = project / "notes.txt"
    page(app, """
        await press('crlf-project');
        await wait(() => document.querySelector('.sidebar-project.active'), 'the open project');
        document.querySelector('details.project-files').open = true;
        await press('notes.txt');
        const content = await wait(() => document.querySelector('.cm-merge-b .cm-content'), 'the editor');
        content.focus();
        return true;""")
    display.type_text("zz")
    assert page(app, """return await wait(() =>
        document.querySelector('.cm-merge-b .cm-line')?.textContent === 'zzalpha', 'the typed line')""")
    page(app, "(await ready('Применить правки')).click(); return true")
    assert page(app, "return !!(await ready('Отменить правку'))")
    assert notes.read_bytes() == b"zzalpha\r\nbeta\r\ngamma\r\n"
    page(app, "await press('Отменить правку'); return true")
    assert page(app, "return !!(await wait(() => !byName('button', 'Отменить правку'), 'the undo gone'))")
    assert notes.read_bytes() == CRLF
    assert page(app, "return document.querySelectorAll('[role=alert]').length") == 0
