"""Signed updates in the real desktop program: the page's start-up check offers the release
that the release site's signed catalogue lists, and the save puts exactly the verified
installer where the user said, refusing a tampered one. The catalogue is signed with a key
made for the run (release_signer.py, the openssl command), which the test build is told to
trust."""
import base64
import hashlib

import pytest

from fake_cloud import FakeCloud
from release_signer import ReleaseSigner, installer_name, manifest
from veltra import CommandError, Veltra, XServer, desktop_env

CATALOG = "/releases/cli/veltra-update-v1.json"
INSTALLER = b"MZ\x90\x00 the installer of 0.2.0 " * 1000
FILE = installer_name("0.2.0")

WAIT = """
for (let i = 0; i < 400; i++) {
  if (%s) return true;
  await new Promise((done) => setTimeout(done, 25));
}
return false;
"""


@pytest.fixture(scope="module")
def signer(tmp_path_factory):
    return ReleaseSigner(tmp_path_factory.mktemp("signer"))


@pytest.fixture(scope="module")
def cloud(signer):
    with FakeCloud() as fake:
        fake.reply("GET", CATALOG, json=signer.catalog(manifest("0.2.0", INSTALLER)), times=0)
        yield fake


@pytest.fixture(scope="module")
def app(cloud, signer, tmp_path_factory):
    folder = tmp_path_factory.mktemp("veltra-updates")
    with XServer() as x:
        env = desktop_env(str(folder), x.display, ORVANE_TEST_UPDATE_KEY=signer.public_key, **cloud.env())
        with Veltra(x, folder, env=env) as veltra:
            yield veltra


def test_the_page_offers_the_signed_release_and_the_save_keeps_the_verified_installer(app, cloud, tmp_path):
    a = app.automation
    # The page checked at start-up without a word and shows the offer.
    assert a.eval(WAIT % "document.body.innerText.includes('Доступна версия 0.2.0')"), app.errors()
    assert a.invoke("check_veltra_update") == {"current": "0.1.13", "available": {"version": "0.2.0", "file": FILE}}

    cloud.reply("GET", "/releases/cli/" + FILE, body_b64=base64.b64encode(INSTALLER).decode(),
                chunk_size=4096)
    destination = tmp_path / FILE
    assert a.invoke("save_veltra_update", {"version": "0.2.0", "destination": str(destination)}) is None
    assert hashlib.sha256(destination.read_bytes()).digest() == hashlib.sha256(INSTALLER).digest()
    assert sorted(p.name for p in tmp_path.iterdir()) == [FILE]
    installer_requests = [r for r in cloud.requests if r.path == "/releases/cli/" + FILE]
    assert len(installer_requests) == 1 and installer_requests[0].method == "GET"


def test_a_tampered_installer_or_an_old_offer_leaves_nothing(app, cloud, tmp_path):
    a = app.automation
    cloud.reply("GET", "/releases/cli/" + FILE, body="MZ something else")
    with pytest.raises(CommandError, match="^Установщик повреждён или подменён. Файл отклонён$"):
        a.invoke("save_veltra_update", {"version": "0.2.0", "destination": str(tmp_path / FILE)})
    with pytest.raises(CommandError, match="^Вышел другой выпуск. Проверьте обновления ещё раз$"):
        a.invoke("save_veltra_update", {"version": "0.1.14", "destination": str(tmp_path / FILE)})
    assert list(tmp_path.iterdir()) == []
