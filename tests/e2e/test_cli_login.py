"""Device sign-in and sign-out of `orvane` against the fake cloud's device flow and a
private keyring. The fake's interval of 0 is clamped to the 5-second minimum, so each
sign-in polls once or twice."""
import os
import pty
import subprocess

import pytest

from fake_cloud import DEFAULT_TOKEN
from orvane_cli import BINARY, KEY, SERVICE, keyring, run  # noqa: F401 (keyring: a fixture)

OPEN = "Откройте https://orvane.example/cli/auth и подтвердите код ABCD-1234\n"


@pytest.fixture(autouse=True)
def fresh(cloud, keyring):
    cloud.reset()
    keyring.clear(SERVICE, "device-token")


@pytest.fixture
def env(cloud, keyring, tmp_path):
    """The keyring's environment, the fake cloud, and a planted xdg-open that records the
    address it is given."""
    bin_dir = tmp_path / "root" / "usr" / "bin"
    bin_dir.mkdir(parents=True)
    opener = bin_dir / "xdg-open"
    opener.write_text(f'#!/bin/sh\nprintf "%s" "$1" > {tmp_path}/opened\n')
    opener.chmod(0o755)
    return dict(keyring.env, ORVANE_TEST_SYSTEM_ROOT=str(tmp_path / "root"), **cloud.env())


def stored(keyring):
    blob = keyring.lookup(SERVICE, "device-token")
    return blob.decode("utf-16-le") if blob is not None else None


def paths(cloud):
    return [r.path.rsplit("/cli", 1)[1] for r in cloud.requests]


def test_login_stores_the_key_and_logout_revokes_it(env, cloud, keyring, tmp_path):
    cloud.device_flow(["pending", "token"])
    out = run("login", env=env)  # standard error is a pipe: no browser
    assert (out.returncode, out.stdout, out.stderr) == (0, "", OPEN + "Устройство подключено\n")
    assert stored(keyring) == DEFAULT_TOKEN
    assert not (tmp_path / "opened").exists()
    assert paths(cloud) == ["/auth/device", "/auth/token", "/auth/token"]
    assert cloud.requests[0].json()["client_type"] == "cli"

    out = run("выход", env=env)
    assert (out.returncode, out.stderr) == (0, "Ключ отозван. Вы вышли из аккаунта\n")
    assert cloud.requests[-1].path.endswith("/auth/revoke")
    assert cloud.requests[-1].header("Authorization") == "Bearer " + DEFAULT_TOKEN
    assert stored(keyring) is None

    out = run("--output-format", "json", "logout", env=env)
    assert out.returncode == 1
    assert out.stdout == ('{"error":"Ключ не найден в хранилище ОС. Выполните orvane login или '
                          'задайте ORVANE_API_KEY"}\n')


def test_login_opens_the_browser_only_on_a_terminal(env, cloud, keyring, tmp_path):
    master, slave = pty.openpty()
    try:
        process = subprocess.Popen([BINARY, "вход"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=slave, env=env)
        process.communicate(timeout=60)
    finally:
        os.close(slave)
        os.close(master)
    assert process.returncode == 0
    assert (tmp_path / "opened").read_text() == "https://orvane.example/cli/auth#code=ABCD-1234"
    assert stored(keyring) == DEFAULT_TOKEN


def test_login_refusals_and_expiry(env, cloud, keyring):
    for variable in ("", KEY):
        out = run("--output-format", "json", "login", env=dict(env, ORVANE_API_KEY=variable))
        assert out.stdout == '{"error":"ORVANE_API_KEY уже задан. Для входа устройства уберите его из окружения"}\n'
        out = run("logout", env=dict(env, ORVANE_API_KEY=variable))
        assert out.stderr == "Удалите ORVANE_API_KEY из окружения перед выходом из локального аккаунта\n"
    assert cloud.requests == []

    cloud.device_flow(["pending"], device={"expires_in": 7})
    out = run("login", "--no-browser", env=env)
    assert (out.returncode, out.stderr) == (1, OPEN + "Код истёк. Выполните orvane login снова\n")
    assert paths(cloud) == ["/auth/device", "/auth/token"]


def test_a_key_that_cannot_be_stored_is_revoked(env, cloud, keyring):
    no_keyring = dict(env, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
    out = run("login", "--no-browser", env=no_keyring)
    assert (out.returncode, out.stderr) == (1, OPEN + "Системное хранилище ключей недоступно\n")
    assert cloud.requests[-1].path.endswith("/auth/revoke")
    assert cloud.requests[-1].header("Authorization") == "Bearer " + DEFAULT_TOKEN


def test_logout_keeps_the_key_when_the_server_refuses(env, cloud, keyring):
    keyring.store(SERVICE, "device-token", KEY.encode("utf-16-le"))
    cloud.reply("POST", "/auth/revoke", status=500, json={"error": {"message": "Сбой"}})
    out = run("logout", env=env)
    assert (out.returncode, out.stderr) == (1, "Сбой\n")
    assert stored(keyring) == KEY


def test_denied_sign_in_is_an_error(env, cloud, keyring):
    cloud.device_flow(["denied"])
    out = run("login", "--no-browser", env=env)
    assert out.returncode == 1 and out.stderr.startswith(OPEN) and len(out.stderr) > len(OPEN)
    assert stored(keyring) is None
