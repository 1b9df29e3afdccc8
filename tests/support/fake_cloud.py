#!/usr/bin/env python3
"""Fake cloud API: a real HTTPS peer for every test that talks to the cloud.

It speaks the product's API under the base path /api/v1/cli (`/chat`, `/chat/quote`,
`/auth/device`, `/auth/token`, `/auth/revoke`, `/account`, `/models`) over TLS with a
certificate for the product's hosts (api.orvane.example, orvane.example,
other.orvane.example, localhost, 127.0.0.1), signed by a CA made for this run with the
`openssl` command. It binds 127.0.0.1 on a free port. Clients keep the production URL and
reach it through the test hooks:

    ORVANE_TEST_CONNECT_TO=api.orvane.example:443:127.0.0.1:<port>
    ORVANE_TEST_CA_FILE=<ca_file>

(`cloud.env()` gives both; `cloud.connect_to` lists one entry per product host.)
Python 3 standard library only.

From pytest (in-process, a server thread):

    from fake_cloud import FakeCloud, sse, answer_events
    with FakeCloud() as cloud:
        cloud.reply("POST", "/chat", status=429, json={"error": {"message": "Лимит"}})
        cloud.reply("POST", "/chat", events=answer_events("Привет"), chunk_size=7, delay=0.01)
        cloud.agent_steps(['{"action":"done","summary":"ok"}'])
        cloud.device_flow(["pending", "slow_down", "token"], token="orv_" + "A" * 43)
        run_the_program(env=cloud.env())
        req = cloud.requests[-1]          # .method .path .headers [(name, value)] .body bytes
        req.json()                        # the body parsed

From C++ (GoogleTest): tests/support/fake_cloud.hpp has `FakeCloud`, which starts this file
as a child process and scripts it, and the `FakeCloudTest` fixture (one server per suite,
reset before each test; `cloud_options()` gives HttpOptions that reach it). As a process:

    python3 fake_cloud.py [--demo]

prints one JSON line {"port", "control_port", "ca_file", "connect_to"} on standard output
once it serves, and runs until its parent process ends, it gets SIGTERM or SIGINT, or the
control endpoint is told to stop; it then removes its temporary folder. The control
endpoint is plain HTTP on 127.0.0.1 and takes the same scripts as the Python API:

    POST /reply         one reply spec (below) or a list of them, queued
    POST /agent-steps   {"steps": [text, ...]}: answers for the coming agent steps
    POST /device-flow   {"states": [...], "token": "...", "device": {...}}
    POST /reset         forget scripts, recorded requests and the device flow
    GET  /requests      the recorded requests: [{"method", "path", "headers": [[n, v]],
                        "body_b64", "connection"}]
    POST /stop          end the process

A reply spec is a JSON object (the Python API takes the same names as keyword arguments):

    method, path   the route it answers ("POST", "/chat"); path below the base path, or
                   a full path beginning with /api/ or, for the release site
                   (https://orvane.example/releases/cli/...), with /releases/; "*" as
                   method matches any
    status         default 200
    headers        [[name, value], ...] written in this order, or an object (default: a
                   content type fitting the body)
    json           a value written as the body (compact)
    body / body_b64    the body as text or as base64 bytes (bytes that need not be UTF-8)
    events         a list of server-sent events: {"event": name, "data": value or text,
                   "raw": text written as it is}; see `sse` and `answer_events`
    chunk_size     write the body in pieces of this many bytes (default: all at once)
    chunks         explicit pieces (texts) instead of chunk_size
    delay          seconds to wait before each piece after the first
    head_delay     seconds to wait before the status line
    framing        "length" (Content-Length), "chunked" or "close" (end of body = close);
                   default "chunked" for event streams, else "length"
    cut            stop writing after the pieces and drop the connection without ending
                   the body properly (for chunked framing: no last chunk)
    times          how many requests this reply answers (default 1; 0 = every one)

Replies queued for a route answer its requests in order; when none is queued a route gives
its default: `/chat` a short streamed answer (or, for a request with "agent_step": true,
the next scripted agent step), the device flow its next state, `/account`, `/models` and
`/chat/quote` plausible values, `/auth/revoke` 200. Unknown paths answer 404.

Device flow: `/auth/device` answers a valid device record (user code "ABCD-1234", device
code "dev-code-1", interval 0, expires_in 600; fields can be replaced with "device"). Each
`/auth/token` poll with that device code takes the next state of the list; the last one
repeats. States: "pending" (400 authorization_pending), "slow_down" (400 slow_down),
"rate_limited" (429), "expired" (400 expired_token), "denied" (400 access_denied),
"token" (200 with the access token).

Demo mode (`--demo`, used by scripts/demo): default answers stream word by word with short
delays, and agent steps follow a small scripted task (list the project, read README.md,
finish), so the programs can be shown without a cloud.
"""

from __future__ import annotations

import base64
import http.server
import json
import os
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

BASE_PATH = "/api/v1/cli"
API_HOST = "api.orvane.example"
HOSTS = ["api.orvane.example", "orvane.example", "other.orvane.example", "localhost"]
DEVICE_PAGE = "https://orvane.example/cli/auth"
DEFAULT_TOKEN = "orv_" + "T" * 20 + "-_" + "k" * 21


# ----------------------------------------------------------------------------- helpers

def sse(events) -> bytes:
    """Writes server-sent events: each {"event": name, "data": value} (value written as
    compact JSON unless it is already a text) or {"raw": text} as it is."""
    out = []
    for ev in events:
        if "raw" in ev:
            out.append(ev["raw"])
            continue
        lines = []
        if ev.get("event") is not None:
            lines.append("event: " + ev["event"])
        data = ev.get("data")
        if not isinstance(data, str):
            data = json.dumps(data, ensure_ascii=False, separators=(",", ":"))
        for part in data.split("\n"):
            lines.append("data: " + part)
        out.append("\n".join(lines) + "\n\n")
    return "".join(out).encode("utf-8")


def answer_events(text="Готово.", *, pieces=None, sources=None, tokens=(12, 34),
                  charged=5, balance=995, truncated=False, status="completed"):
    """The events of one complete answer: deltas (the text in `pieces`, default one
    word at a time), an optional sources event, usage and done."""
    if pieces is None:
        words = text.split(" ")
        pieces = [w + (" " if i + 1 < len(words) else "") for i, w in enumerate(words)]
    events = [{"event": "delta", "data": {"text": p}} for p in pieces]
    if sources is not None:
        events.append({"event": "sources", "data": {"items": sources}})
    if tokens is not None:
        events.append({"event": "usage",
                       "data": {"tokens_in": tokens[0], "tokens_out": tokens[1]}})
    events.append({"event": "done", "data": {"status": status, "charged_kopecks": charged,
                                             "balance_kopecks": balance,
                                             "truncated": truncated}})
    return events


def make_certificates(folder: str) -> tuple[str, str, str]:
    """A CA and a server certificate for the product's hosts, made with `openssl`.
    Returns (ca_file, cert_file, key_file)."""
    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Orvane Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + API_HOST)
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        names = ",".join(["DNS:" + h for h in HOSTS] + ["IP:127.0.0.1"])
        ext.write("subjectAltName=" + names + "\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return tuple(os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key"))


@dataclass
class Request:
    method: str
    path: str
    headers: list  # [(name, value)] in the order received
    body: bytes
    connection: int  # the number of the TCP connection it came on, first 1

    def header(self, name):
        for n, v in self.headers:
            if n.lower() == name.lower():
                return v
        return None

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def to_json(self):
        return {"method": self.method, "path": self.path,
                "headers": [[n, v] for n, v in self.headers],
                "body_b64": base64.b64encode(self.body).decode("ascii"),
                "connection": self.connection}


@dataclass
class Reply:
    method: str = "*"
    path: str = "/chat"
    status: int = 200
    headers: list | None = None
    body: bytes = b""
    chunks: list | None = None
    chunk_size: int | None = None
    delay: float = 0.0
    head_delay: float = 0.0
    framing: str | None = None
    cut: bool = False
    times: int = 1
    is_stream: bool = False

    @staticmethod
    def from_spec(spec: dict) -> "Reply":
        spec = dict(spec)
        body = b""
        is_stream = False
        default_type = None
        if "events" in spec:
            body = sse(spec.pop("events"))
            is_stream = True
            default_type = "text/event-stream"
        if "json" in spec:
            body = json.dumps(spec.pop("json"), ensure_ascii=False,
                              separators=(",", ":")).encode("utf-8")
            default_type = "application/json"
        if "body" in spec:
            body = spec.pop("body")
            body = body if isinstance(body, bytes) else body.encode("utf-8")
        if "body_b64" in spec:
            body = base64.b64decode(spec.pop("body_b64"))
        chunks = spec.pop("chunks", None)
        if chunks is not None:
            chunks = [c if isinstance(c, bytes) else c.encode("utf-8") for c in chunks]
        headers = spec.pop("headers", None)
        if headers is None:
            headers = [["Content-Type", default_type]] if default_type else []
        elif isinstance(headers, dict):
            headers = list(headers.items())
        path = spec.pop("path", "/chat")
        reply = Reply(path=path, headers=[list(h) for h in headers], body=body,
                      chunks=chunks, is_stream=is_stream, **spec)
        return reply

    def pieces(self) -> list:
        if self.chunks is not None:
            return self.chunks
        if self.chunk_size:
            n = self.chunk_size
            return [self.body[i:i + n] for i in range(0, len(self.body), n)] or [b""]
        return [self.body]

    def matches(self, method: str, path: str) -> bool:
        return (self.method in ("*", method)) and full_path(self.path) == path


def full_path(path: str) -> str:
    return path if path.startswith(("/api/", "/releases/")) else BASE_PATH + path


DEMO_STEPS = [
    '{"action":"list"}',
    '{"action":"read","path":"README.md","start":1,"lines":40}',
    '{"action":"done","summary":"Проект просмотрен: README.md описывает его назначение."}',
]


# ----------------------------------------------------------------------------- state

class CloudState:
    """Scripts and records, shared by the TLS server and the control endpoint."""

    def __init__(self, demo=False):
        self.demo = demo
        self.lock = threading.Condition()
        self.reset()

    def reset(self):
        with self.lock:
            self.replies: list[Reply] = []
            self.requests: list[Request] = []
            self.steps: list[str] = list(DEMO_STEPS) if self.demo else []
            self.device = {"user_code": "ABCD-1234", "verification_uri": DEVICE_PAGE,
                           "verification_uri_complete": DEVICE_PAGE + "#code=ABCD-1234",
                           "interval": 0, "expires_in": 600, "device_code": "dev-code-1"}
            self.flow = ["token"]
            self.token = DEFAULT_TOKEN
            self.connections = 0

    def record(self, request: Request):
        with self.lock:
            self.requests.append(request)
            self.lock.notify_all()

    def take_reply(self, method: str, path: str) -> Reply | None:
        with self.lock:
            for i, reply in enumerate(self.replies):
                if reply.matches(method, path):
                    if reply.times == 1:
                        del self.replies[i]
                    elif reply.times > 1:
                        reply.times -= 1
                    return reply
        return None

    def next_step(self) -> str | None:
        with self.lock:
            return self.steps.pop(0) if self.steps else None

    def next_flow_state(self) -> str:
        with self.lock:
            return self.flow.pop(0) if len(self.flow) > 1 else self.flow[0]

    def new_connection(self) -> int:
        with self.lock:
            self.connections += 1
            return self.connections


# ----------------------------------------------------------------------------- API server

class ApiHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeCloud/1"
    sys_version = ""
    # Each piece goes out as it is written, as from a streaming server: held back behind the
    # head until the client's delayed acknowledgement, every answer would wait about 40 ms.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        self.connection_number = self.server.state.new_connection()

    def handle_one(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        state: CloudState = self.server.state
        request = Request(self.command, path, list(self.headers.items()), body,
                          self.connection_number)
        state.record(request)
        reply = state.take_reply(self.command, path) or self.default_reply(request)
        self.write_reply(reply)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_one

    # The route's own answer when no reply is scripted.
    def default_reply(self, request: Request) -> Reply:
        state: CloudState = self.server.state
        route = (request.method, request.path[len(BASE_PATH):]
                 if request.path.startswith(BASE_PATH + "/") else None)
        json_reply = lambda value, status=200: Reply.from_spec({"status": status, "json": value})
        if route == ("POST", "/chat"):
            try:
                agent_step = request.json().get("agent_step") is True
            except (ValueError, AttributeError):
                agent_step = False
            if agent_step:
                step = state.next_step() or '{"action":"done","summary":"Готово"}'
                return Reply.from_spec({"events": answer_events(step, pieces=[step])})
            text = "Это демонстрационный ответ Orvane." if state.demo else "Готово."
            return Reply.from_spec({"events": answer_events(text),
                                    "delay": 0.05 if state.demo else 0.0,
                                    "chunk_size": 48 if state.demo else None})
        if route == ("POST", "/auth/device"):
            return json_reply(state.device)
        if route == ("POST", "/auth/token"):
            try:
                code = request.json().get("device_code")
            except (ValueError, AttributeError):
                code = None
            if code != state.device.get("device_code"):
                return json_reply({"error": "invalid_grant"}, 400)
            flow_state = state.next_flow_state()
            if flow_state == "token":
                return json_reply({"access_token": state.token, "token_type": "bearer"})
            if flow_state == "rate_limited":
                return json_reply({"error": "slow_down"}, 429)
            error = {"pending": "authorization_pending", "slow_down": "slow_down",
                     "expired": "expired_token", "denied": "access_denied"}[flow_state]
            return json_reply({"error": error}, 400)
        if route == ("POST", "/auth/revoke"):
            return Reply(status=200)
        if route == ("GET", "/account"):
            return json_reply({"balance_kopecks": 150000, "plan": "pro", "plan_title": "Про",
                               "daily_spent_kopecks": 1200, "daily_requests_used": 7,
                               "limits": {"rpm": 60, "daily_requests": 2000,
                                          "concurrent_streams": 2, "max_input_chars": 400000,
                                          "max_file_mb": 10}})
        if route == ("GET", "/models"):
            return json_reply({"items": [
                {"code": "orvane-large", "title": "Orvane Large", "price_kopecks": 35,
                 "vendor_note": None},
                {"code": "orvane-fast", "title": "Orvane Fast", "price_kopecks": 5}]})
        if route == ("POST", "/chat/quote"):
            return json_reply({"price_kopecks": 35, "search_available": True,
                               "search_kopecks": 10, "web_search": False})
        return json_reply({"error": {"message": "Not found"}}, 404)

    def write_reply(self, reply: Reply):
        if reply.head_delay:
            time.sleep(reply.head_delay)
        pieces = reply.pieces()
        framing = reply.framing or ("chunked" if reply.is_stream else "length")
        self.send_response_only(reply.status)
        for name, value in reply.headers or []:
            self.send_header(name, value)
        if framing == "length":
            self.send_header("Content-Length", str(sum(len(p) for p in pieces)))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            for i, piece in enumerate(pieces):
                if i and reply.delay:
                    time.sleep(reply.delay)
                if framing == "chunked":
                    if piece:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                else:
                    self.wfile.write(piece)
                self.wfile.flush()
            if reply.cut:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if framing == "chunked":
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


class TlsServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, state: CloudState, context: ssl.SSLContext):
        self.state = state
        self.context = context
        super().__init__(("127.0.0.1", 0), ApiHandler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, never on the accepting one.
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError, TimeoutError)):
            super().handle_error(request, client_address)  # a fault of the fake: show it


# ----------------------------------------------------------------------------- control

class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status=200, value=None):
        body = json.dumps(value if value is not None else {"ok": True},
                          ensure_ascii=False).encode("utf-8")
        self.send_response_only(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        cloud: FakeCloud = self.server.cloud
        if self.path == "/requests":
            with cloud.state.lock:
                self.answer(value=[r.to_json() for r in cloud.state.requests])
        else:
            self.answer(404, {"error": "unknown control path"})

    def do_POST(self):
        cloud: FakeCloud = self.server.cloud
        length = int(self.headers.get("Content-Length") or 0)
        try:
            value = json.loads(self.rfile.read(length) or b"null")
            if self.path == "/reply":
                for spec in value if isinstance(value, list) else [value]:
                    cloud.reply(**spec)
            elif self.path == "/agent-steps":
                cloud.agent_steps(value["steps"])
            elif self.path == "/device-flow":
                cloud.device_flow(value.get("states", ["token"]), token=value.get("token"),
                                  device=value.get("device"))
            elif self.path == "/reset":
                cloud.state.reset()
            elif self.path == "/stop":
                self.answer()
                threading.Thread(target=cloud.stop_event.set, daemon=True).start()
                return
            else:
                return self.answer(404, {"error": "unknown control path"})
        except (ValueError, TypeError, KeyError) as err:
            return self.answer(400, {"error": str(err)})
        self.answer()


class ControlServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def __init__(self, cloud: "FakeCloud"):
        self.cloud = cloud
        super().__init__(("127.0.0.1", 0), ControlHandler)


# ----------------------------------------------------------------------------- public API

class FakeCloud:
    """The fake cloud, started in this process: `with FakeCloud() as cloud: ...`."""

    def __init__(self, demo=False, control=False):
        self.state = CloudState(demo=demo)
        self.folder = tempfile.mkdtemp(prefix="fake-cloud-")
        self.ca_file, cert, key = make_certificates(self.folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        context.set_alpn_protocols(["http/1.1"])
        self.server = TlsServer(self.state, context)
        self.port = self.server.server_address[1]
        self.control = ControlServer(self) if control else None
        self.control_port = self.control.server_address[1] if self.control else None
        self.stop_event = threading.Event()
        self.threads = [threading.Thread(target=s.serve_forever, daemon=True)
                        for s in (self.server, self.control) if s is not None]
        for t in self.threads:
            t.start()

    @property
    def connect_to(self) -> list[str]:
        return [f"{h}:443:127.0.0.1:{self.port}" for h in HOSTS if h != "localhost"]

    def env(self) -> dict:
        """The environment that points a client built with test hooks at this server."""
        return {"ORVANE_TEST_CONNECT_TO": ",".join(self.connect_to),
                "ORVANE_TEST_CA_FILE": self.ca_file}

    def url(self, path: str) -> str:
        return "https://" + API_HOST + full_path(path)

    # scripting
    def reply(self, method="*", path="/chat", **spec):
        self.state.replies.append(Reply.from_spec({"method": method, "path": path, **spec}))

    def agent_steps(self, steps):
        with self.state.lock:
            self.state.steps = list(steps)

    def device_flow(self, states, token=None, device=None):
        with self.state.lock:
            self.state.flow = list(states) or ["token"]
            if token is not None:
                self.state.token = token
            if device:
                self.state.device = {**self.state.device, **device}

    def reset(self):
        self.state.reset()

    # records
    @property
    def requests(self) -> list[Request]:
        with self.state.lock:
            return list(self.state.requests)

    def wait_requests(self, count: int, timeout: float = 10.0) -> list[Request]:
        with self.state.lock:
            self.state.lock.wait_for(lambda: len(self.state.requests) >= count, timeout)
            return list(self.state.requests)

    def close(self):
        for s in (self.server, self.control):
            if s is not None:
                s.shutdown()
                s.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(argv):
    demo = "--demo" in argv
    cloud = FakeCloud(demo=demo, control=True)
    print(json.dumps({"port": cloud.port, "control_port": cloud.control_port,
                      "ca_file": cloud.ca_file, "connect_to": ",".join(cloud.connect_to)}),
          flush=True)
    parent = os.getppid()

    signal.signal(signal.SIGTERM, lambda *_: cloud.stop_event.set())
    signal.signal(signal.SIGINT, lambda *_: cloud.stop_event.set())
    while not cloud.stop_event.wait(0.2):
        if os.getppid() != parent:  # the starting process is gone
            break
    cloud.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
