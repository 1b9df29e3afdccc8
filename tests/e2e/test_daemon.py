"""The daemon in its own process against the fake cloud: clients speak its socket
protocol directly, as both programs do."""
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

import pytest

from fake_cloud import FakeCloud, answer_events

HOST = os.path.join(os.environ.get("ORVANE_BINARY_DIR", "build/dev"), "tests", "support", "orvane_daemon_host")
KEY = "orv_" + "D" * 43
# A sanitizer build's daemon reads its suppressions from the run's options, as the tests do.
SANITIZER_OPTIONS = {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}


class Daemon:
    def __init__(self, tmp_path, cloud, *args, key=KEY):
        self.runtime = tmp_path / "run"
        self.runtime.mkdir(mode=0o700, exist_ok=True)
        self.socket = str(self.runtime / ("orvane-daemon-S-1-22-1-%d" % os.getuid()))
        env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "XDG_RUNTIME_DIR": str(self.runtime),
               "ORVANE_API_KEY": key, **cloud.env(), **SANITIZER_OPTIONS}
        self.env = env
        self.args = list(args)

    def start(self, wait=True):
        proc = subprocess.Popen([HOST, *self.args], env=self.env, stderr=subprocess.PIPE, text=True)
        if wait:
            deadline = time.monotonic() + 30
            while not os.path.exists(self.socket):
                assert proc.poll() is None, proc.stderr.read()
                assert time.monotonic() < deadline
                time.sleep(0.01)
        return proc


def message(obj) -> bytes:
    payload = obj if isinstance(obj, bytes) else json.dumps(obj, ensure_ascii=False).encode()
    return struct.pack(">I", len(payload)) + payload


def connect(path, rcvbuf=None):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.settimeout(30)
    s.connect(path)
    return s


def read_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def frames(s):
    """Every frame until the daemon closes the connection."""
    out = []
    while True:
        head = read_exact(s, 4)
        if head is None:
            return out
        body = read_exact(s, struct.unpack(">I", head)[0])
        if body is None:  # cut in the middle of a frame
            return out
        out.append(json.loads(body))


def peer_hung_up(s, timeout):
    """Waits, reading nothing, until the other end has closed the connection."""
    poller = select.poll()
    poller.register(s, select.POLLRDHUP)  # the hang-up alone, not the frames waiting
    return bool(poller.poll(timeout * 1000))


def exchange(path, request):
    with connect(path) as s:
        s.sendall(message(request))
        return frames(s)


def ask(text="q", role="coder", profile=None):
    return {"type": "ask", "messages": [{"role": "user", "content": text}], "role": role, "profile": profile}


@pytest.fixture
def cloud():
    with FakeCloud() as c:
        yield c


@pytest.fixture
def running(tmp_path, cloud):
    daemon = Daemon(tmp_path, cloud, "--read-ms", "500", "--write-ms", "500")
    proc = daemon.start()
    yield daemon
    proc.send_signal(signal.SIGTERM)
    assert proc.wait(30) == 0, proc.stderr.read()
    assert not os.path.exists(daemon.socket)


def test_ping_gets_one_ready_frame(running):
    assert exchange(running.socket, {"type": "ping"}) == [{"type": "ready"}]
    assert os.stat(running.socket).st_mode & 0o777 == 0o600


@pytest.mark.parametrize("request_, answer", [
    ({"type": "ping"}, ["ready"]),
    (ask("вопрос"), ["delta", "answer"]),
    (ask("в" * 20_000), ["delta", "answer"]),
], ids=["ping", "ask", "long ask"])
def test_request_in_pieces_is_answered_as_a_whole_one(running, request_, answer):
    # A request that has not fully arrived when the client is accepted is read by the
    # connection's task rather than taken on the spot; both give the same frames.
    raw = message(request_)
    for cut in (0, 2, 4, len(raw) - 1):
        with connect(running.socket) as s:
            if cut:
                s.sendall(raw[:cut])
            s.sendall(raw[cut:])
            assert [f["type"] for f in frames(s)] == answer, cut


def test_ask_relays_deltas_then_the_answer(running, cloud):
    cloud.reply("POST", "/chat", events=answer_events(pieces=["Пр", "и", "вет"], charged=7, balance=93),
                chunk_size=5)
    got = exchange(running.socket, ask("вопрос", role="architect", profile="p"))
    assert got[:3] == [{"type": "delta", "value": v} for v in ["Пр", "и", "вет"]]
    assert got[3]["type"] == "answer" and len(got) == 4
    assert got[3]["value"]["text"] == "Привет"
    assert got[3]["value"]["usage"]["balance_kopecks"] == 93
    sent = cloud.requests[-1]
    assert sent.json() == {"messages": [{"role": "user", "content": "вопрос"}], "profile": "p"}
    assert sent.header("Authorization") == "Bearer " + KEY


def test_refused_chat_is_one_error_frame(running, cloud):
    got = exchange(running.socket, {"type": "ask", "messages": [], "role": "coder"})
    assert got == [{"type": "error", "value": "Проверьте количество сообщений"}]
    cloud.reply("POST", "/chat", status=402, json={"error": {"message": "Недостаточно средств"}})
    assert exchange(running.socket, ask()) == [{"type": "error", "value": "Недостаточно средств"}]


@pytest.mark.parametrize("raw", [
    struct.pack(">I", 0),
    struct.pack(">I", 0x200001),
    message(b"{not json"),
    message({"type": "ask", "messages": [], "role": "boss"}),
    message({"type": "Ping"}),
    message(b'{"type":"ping"} x'),
], ids=["length 0", "oversized", "bad json", "bad role", "bad type", "trailing"])
def test_unreadable_request_closes_without_a_frame(running, raw):
    with connect(running.socket) as s:
        s.sendall(raw)
        assert s.recv(1) == b""
    assert exchange(running.socket, {"type": "ping"}) == [{"type": "ready"}]


def test_silent_client_is_closed_at_the_read_limit(running):
    with connect(running.socket) as silent, connect(running.socket) as half:
        half.sendall(struct.pack(">I", 15))  # the length arrives, the body never does
        start = time.monotonic()
        assert silent.recv(1) == b""
        assert half.recv(1) == b""
        assert time.monotonic() - start >= 0.4


def test_client_that_stops_reading_is_cut_at_the_write_limit(running, cloud):
    pieces = ["x" * 100_000] * 9
    cloud.reply("POST", "/chat", events=answer_events(pieces=pieces))
    with connect(running.socket, rcvbuf=4096) as s:
        s.sendall(message(ask()))
        # The daemon blocks on the full socket and gives up after 0.5 s: it hangs up while
        # its frames still wait unread on this side.
        assert peer_hung_up(s, timeout=30)
        got = frames(s)
    assert all(f["type"] == "delta" for f in got) and len(got) < len(pieces)
    assert exchange(running.socket, {"type": "ping"}) == [{"type": "ready"}]


def test_client_gone_mid_answer_leaves_the_daemon_serving(running, cloud):
    cloud.reply("POST", "/chat", events=answer_events(pieces=["a", "b", "c"]), chunk_size=20, delay=0.2)
    with connect(running.socket) as s:
        s.sendall(message(ask()))
        assert read_exact(s, 4) is not None
    assert exchange(running.socket, {"type": "ping"}) == [{"type": "ready"}]


def test_fifth_client_waits_for_a_free_slot(running, cloud):
    for _ in range(4):
        cloud.reply("POST", "/chat", events=answer_events(pieces=["a", "b"]), chunks=None,
                    chunk_size=30, delay=0.3)
    busy = [connect(running.socket) for _ in range(4)]
    for s in busy:
        s.sendall(message(ask()))
    cloud.wait_requests(4)
    fifth = connect(running.socket)
    fifth.sendall(message({"type": "ping"}))
    fifth.settimeout(0.2)
    with pytest.raises(socket.timeout):
        fifth.recv(1)  # not taken up while four are served
    fifth.settimeout(30)
    ended = []
    for s in busy:
        got = frames(s)
        ended.append(time.monotonic())
        assert got[-1]["type"] == "answer"
        s.close()
    assert frames(fifth) == [{"type": "ready"}]
    fifth.close()


def test_rounds_of_parallel_asks_are_all_answered(running, cloud):
    # Workers left waiting by one round take up the next; the daemon then still ends cleanly.
    for round_ in range(3):
        for _ in range(3):
            cloud.reply("POST", "/chat", events=answer_events(pieces=["r%d" % round_]), chunk_size=20, delay=0.1)
        clients = [connect(running.socket) for _ in range(3)]
        for s in clients:
            s.sendall(message(ask()))
        for s in clients:
            got = frames(s)
            s.close()
            assert [f["type"] for f in got] == ["delta", "answer"], round_
            assert got[1]["value"]["text"] == "r%d" % round_


def test_clients_back_to_back_are_all_answered(running):
    # A client that connects just as another one leaves must still be served, never reset.
    def pings(results):
        for _ in range(300):
            try:
                results.append(exchange(running.socket, {"type": "ping"}))
            except OSError as error:
                results.append(repr(error))

    results = []
    threads = [threading.Thread(target=pings, args=(results,)) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    failed = [r for r in results if r != [{"type": "ready"}]]
    assert (len(results), failed[:3]) == (1200, [])


def test_second_daemon_is_refused(running, cloud, tmp_path):
    second = Daemon(tmp_path, cloud).start(wait=False)
    assert second.wait(30) == 1
    assert "Address already in use" in second.stderr.read()
    assert exchange(running.socket, {"type": "ping"}) == [{"type": "ready"}]


def test_idle_daemon_ends_by_itself(tmp_path, cloud):
    daemon = Daemon(tmp_path, cloud, "--idle-ms", "300")
    proc = daemon.start()
    assert exchange(daemon.socket, {"type": "ping"}) == [{"type": "ready"}]
    assert proc.wait(30) == 0
    assert not os.path.exists(daemon.socket)


def test_interrupt_during_an_ask_ends_after_the_worker(tmp_path, cloud):
    daemon = Daemon(tmp_path, cloud)
    proc = daemon.start()
    cloud.reply("POST", "/chat", events=answer_events(pieces=["a", "b"]), chunk_size=30, delay=0.3)
    with connect(daemon.socket) as s:
        s.sendall(message(ask()))
        cloud.wait_requests(1)
        proc.send_signal(signal.SIGINT)
        assert proc.wait(30) == 0
        assert all(f["type"] == "delta" for f in frames(s))


def test_other_users_are_not_served(running):
    if os.getuid() != 0:
        pytest.skip("needs root to run a client as nobody")
    # Give another account a way in past the private folder: an open folder with a link.
    open_folder = tempfile.mkdtemp(prefix="orvane-open-")
    os.chmod(open_folder, 0o755)
    os.chmod(running.socket, 0o666)
    door = os.path.join(open_folder, "door")
    os.link(running.socket, door)
    # Closed unanswered: the client sees the end, a reset, or a broken pipe on sending.
    client = ("import socket,struct,sys\n"
              "s=socket.socket(socket.AF_UNIX);s.connect(sys.argv[1])\n"
              "try:\n"
              " s.sendall(struct.pack('>I',15)+b'{\"type\":\"ping\"}')\n"
              " print(repr(s.recv(100)))\n"
              "except OSError: print('refused')\n")
    out = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                          "/usr/bin/python3", "-c", client, door],
                         capture_output=True, text=True, timeout=30, cwd="/")
    shutil.rmtree(open_folder)
    assert out.stdout.strip() in ("b''", "refused"), out.stderr
