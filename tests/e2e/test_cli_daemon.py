"""`orvane daemon` and the ask routing through it: a real daemon process serving the asks
of other `orvane` processes, with the key in a private keyring and the fake cloud behind."""
import os
import signal
import subprocess
import time

from fake_cloud import answer_events
from orvane_cli import BINARY, KEY, SERVICE, keyring, run  # noqa: F401 (keyring: a fixture)


def wait_for_status(env, expected, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if run("status", env=env).stdout == expected:
            return
        time.sleep(0.05)
    raise AssertionError("status never became " + expected)


def test_asks_go_through_a_running_daemon(cloud, keyring):
    keyring.store(SERVICE, "device-token", KEY.encode("utf-16-le"))
    daemon_env = dict(keyring.env, **cloud.env())
    daemon = subprocess.Popen([BINARY, "daemon"], env=daemon_env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        wait_for_status(keyring.env, '{"daemon":true}\n')

        # The client cannot reach the cloud itself (no test hooks): the answer comes through
        # the daemon, which can.
        cloud.reply("POST", "/chat", events=answer_events("Через процесс"))
        out = run("-p", "вопрос", env=keyring.env)
        assert (out.returncode, out.stdout, out.stderr) == (0, "Через процесс\n", "")
        assert cloud.requests[-1].json()["messages"] == [{"role": "user", "content": "вопрос"}]
        assert cloud.requests[-1].header("Authorization") == "Bearer " + KEY

        second = run("--output-format", "json", "daemon", env=daemon_env)
        assert second.returncode == 1 and second.stdout.startswith('{"error":') and second.stderr == ""

        # With ORVANE_API_KEY the ask goes directly, so without hooks it cannot connect.
        out = run("-p", "вопрос", env=dict(keyring.env, ORVANE_API_KEY=KEY))
        assert out.returncode == 1 and out.stdout == ""
    finally:
        daemon.send_signal(signal.SIGTERM)
        out, err = daemon.communicate(timeout=30)
    assert (daemon.returncode, out) == (0, "")
    assert run("status", env=keyring.env).stdout == '{"daemon":false}\n'
