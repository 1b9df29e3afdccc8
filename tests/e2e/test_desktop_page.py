"""The built page in the real orvane-veltra under Xvfb: it renders in native mode, runs under
the program's policy, reaches the dispatcher from its start-up, and keeps page-made windows
away from the system."""
import base64
import hashlib
import os
import re

import pytest

from veltra import Veltra, XServer, desktop_env

DIST = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "desktop", "ui", "dist")

WAIT = """
for (let i = 0; i < 400; i++) {
  if (%s) return true;
  await new Promise((done) => setTimeout(done, 25));
}
return false;
"""


def until(app, condition):
    return app.automation.eval(WAIT % condition)


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    with XServer() as x, Veltra(x, tmp_path_factory.mktemp("page")) as veltra:
        assert until(veltra, "document.querySelector('.veltra')"), veltra.errors()
        yield veltra


def test_the_page_renders_in_native_mode(app):
    a = app.automation
    assert a.eval("return document.title") == "Orvane Veltra"
    assert a.eval("return document.documentElement.lang") == "ru"
    assert a.eval("return typeof window.__ORVANE__.dialog.save") == "function"
    # Signed out: the back end's account command is not built here, so start-up fails
    # silently and sign-in is offered.
    assert until(app, "[...document.querySelectorAll('button')].some((b) => b.textContent === 'Войти' && !b.disabled)")
    assert a.eval("return document.querySelectorAll('[role=alert]').length") == 0
    assert a.eval("return getComputedStyle(document.body).backgroundColor") == "rgb(244, 245, 248)"


def test_the_inline_script_is_the_one_the_policy_hashes(app):
    html = open(os.path.join(DIST, "index.html"), encoding="utf-8").read()
    script = re.search(r"<script>(.*)</script>", html, re.S).group(1)
    digest = "'sha256-" + base64.b64encode(hashlib.sha256(script.encode()).digest()).decode() + "'"
    policy = open(os.path.join(DIST, "content-security-policy.txt"), encoding="utf-8").read()
    assert "script-src 'self' orvane: " + digest + ";" in policy
    # The served page is the built one, and a script without the hash does not run.
    a = app.automation
    assert a.eval("return document.querySelectorAll('script').length") == 1
    assert a.eval("""
        const s = document.createElement('script');
        s.textContent = 'window.__unhashed = true';
        document.body.append(s);
        await new Promise((done) => setTimeout(done, 100));
        return window.__unhashed === undefined""") is True


def test_a_page_made_window_reaches_no_one(app):
    a = app.automation
    assert a.eval("return window.open('https://example.org/', '_blank') === null") is True
    assert until(app, "true")
    assert app.proc.poll() is None


def test_a_dark_gtk_theme_gives_the_dark_colours(tmp_path):
    with XServer() as x:
        env = desktop_env(str(tmp_path), x.display, GTK_THEME="Adwaita:dark")
        with Veltra(x, tmp_path, env=env) as dark:
            assert until(dark, "document.querySelector('.veltra')"), dark.errors()
            assert dark.automation.eval("return matchMedia('(prefers-color-scheme: dark)').matches") is True
            assert dark.automation.eval("return getComputedStyle(document.body).backgroundColor") == "rgb(22, 24, 32)"
