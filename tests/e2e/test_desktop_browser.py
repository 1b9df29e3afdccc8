"""The preview browser of the real desktop program under Xvfb, against the local test site
(tests/support/site_server.py, plain http): a page opened, read and followed by its link, a
download that the site offers inside the preview reaching the main page, the offered file
saved by the program's own client, and pages that try to hold the program."""
import os
import time

import pytest

from site_server import SiteServer
from veltra import Veltra, XServer


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    with SiteServer(tmp_path_factory.mktemp("site")) as server:
        yield server


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    with XServer() as x, Veltra(x, tmp_path_factory.mktemp("veltra-browser")) as veltra:
        veltra.automation.eval("window.__offers = [];"
                               "window.__ORVANE__.listen('browser-download', p => __offers.push(p));"
                               "return null")
        yield veltra


def offers(app, count, timeout=30):
    """The addresses the main page has heard as `browser-download`, once there are `count`."""
    deadline = time.monotonic() + timeout
    heard = app.automation.eval("return __offers")
    while len(heard) < count and time.monotonic() < deadline:
        time.sleep(0.1)
        heard = app.automation.eval("return __offers")
    return heard


def test_a_site_is_read_followed_and_its_offered_file_saved(app, site, tmp_path):
    a = app.automation
    (tmp_path / "taken.bin").write_bytes(b"mine")
    for destination, answer in [("saved.bin", "Выберите место для файла"),
                                (str(tmp_path / "taken.bin"), "Выберите имя нового файла")]:
        reply = a.call("save_browser_file", {"address": site.http("/file.bin"), "destination": destination})
        assert reply.get("error") == answer, destination
    assert site.requests() == []
    assert (tmp_path / "taken.bin").read_bytes() == b"mine"
    assert a.call("browser_focus")["error"] == "Сначала откройте страницу в Veltra"

    page = a.invoke("browser_read", {"address": site.http("/")})
    assert list(page) == ["location", "url", "title", "text", "links"]
    assert (page["location"], page["url"], page["title"]) == (site.http("/"), site.http("/"), "Сайт")
    assert page["text"].startswith("сайт") and page["links"] == [{"label": "Файлы"}]
    files = a.invoke("browser_follow", {"label": " файлы ", "location": page["location"]})
    assert files["location"] == site.http("/download-link")
    assert files["links"] == [{"label": "Вложение"}]  # a link with `download` is not offered
    assert a.invoke("browser_focus") is None

    # The site's button starts a download inside the preview: the window writes nothing, the
    # main page hears the address, and the program's own client saves it.
    assert a.invoke("browser_click", {"address": site.http("/download-link"), "label": "Скачать файл"}) is None
    assert offers(app, 1) == [site.http("/file.bin")]
    destination = tmp_path / "файл.bin"
    assert a.invoke("save_browser_file", {"address": offers(app, 1)[0], "destination": str(destination)}) is None
    assert destination.read_bytes() == b"DATA"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["taken.bin", "файл.bin"]
    assert not os.path.exists(os.path.join(app.folder, "home", "Downloads"))
    assert a.call("save_browser_file", {"address": site.http("/file.bin"),
                                        "destination": str(destination)})["error"] == "Выберите имя нового файла"


def read_until(app, address, title, timeout=60):
    """The page read from the interactive window once its title is `title`."""
    deadline = time.monotonic() + timeout
    while True:
        reply = app.automation.call("browser_read", {"address": address})
        if reply.get("ok", {}).get("title") == title or time.monotonic() > deadline:
            return reply


def test_pages_that_print_or_never_return_hold_nothing(app, site):
    a = app.automation
    # print() returns at once: no print dialog holds the page, and the page reads.
    assert a.invoke("preview_site", {"address": site.http("/print"), "interactive": True}) is None
    assert read_until(app, site.http("/print"), "Напечатано").get("ok", {}).get("title") == "Напечатано"

    # A page whose script never returns: the next page still opens and reads.
    assert a.invoke("preview_site", {"address": site.http("/loop"), "interactive": True}) is None
    deadline = time.monotonic() + 60
    while "/looping" not in [r["path"] for r in site.requests()] and time.monotonic() < deadline:
        time.sleep(0.05)
    assert a.invoke("preview_site", {"address": site.http("/"), "interactive": True}) is None
    page = a.call("browser_read", {"address": site.http("/")})
    assert page.get("ok", {}).get("title") == "Сайт", page
    assert a.invoke("browser_focus") is None
