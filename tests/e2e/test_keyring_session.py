"""The keyring fixture that process-level tests of sign-in and sign-out rely on."""
import os

from keyring_session import KeyringSession, group_alive


def test_stores_and_reads_in_a_private_keyring_and_leaves_nothing_behind():
    with KeyringSession() as keyring:
        assert keyring.env["HOME"].startswith(keyring.folder)
        assert keyring.lookup("svc", "device-token") is None
        keyring.store("svc", "device-token", b"o\0r\0v\0")
        assert keyring.lookup("svc", "device-token") == b"o\0r\0v\0"
        keyring.clear("svc", "device-token")
        assert keyring.lookup("svc", "device-token") is None
        group, folder = keyring.process.pid, keyring.folder
    assert not group_alive(group)  # bus, shell and keyring have all ended
    assert not os.path.exists(folder)


def test_two_sessions_do_not_share_items():
    with KeyringSession() as first, KeyringSession() as second:
        first.store("svc", "device-token", b"first")
        assert second.lookup("svc", "device-token") is None
