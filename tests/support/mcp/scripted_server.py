#!/usr/bin/env python3
"""A scripted MCP server for what real servers do not do: discovery under "2026-07-28",
paging with cursors, oversized, malformed and endless replies, wrong ids, 401/403,
redirects. Plain HTTP on 127.0.0.1; prints {"port": N} once it listens. With --tls DIR it
speaks HTTPS with a certificate made in DIR by a test CA (for 127.0.0.1 and the product's
test hosts) and also prints "ca_file".

Tests script it over HTTP:
  POST /_control/script  {"rules": [rule, ...]}  appends rules
  POST /_control/reset                           drops rules and the log
  GET  /_control/log                             every request seen, in order:
       {"http": "POST", "path": "/mcp", "headers": [[name, value], ...], "body": text}

A rule: {"match": {...}, "reply": {...}, "times": n}. A request takes the first rule whose
match fits and whose times (default: unlimited) are not used up; no rule: 404, no body.
  match: "http" (request method), "method" (JSON-RPC method), "cursor" (params.cursor;
         null means no cursor)
  reply: "status" (200), "headers" {name: value, ...} (sent before the defaults),
         "json" (a value sent as application/json), "events" (a list of values or raw
         strings, sent as text/event-stream, values as "data: <json>\\n\\n"), "raw" (body
         text), "content_type", "endless" (after the events, "x" bytes without a line feed
         until the client leaves), "hold" (after the events, keep the stream open)
  Anywhere in "json" and "events", the string "$id" stands for the request's id.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

lock = threading.Lock()
rules = []
log = []


def substitute(value, request_id):
    if value == "$id":
        return request_id
    if isinstance(value, list):
        return [substitute(v, request_id) for v in value]
    if isinstance(value, dict):
        return {k: substitute(v, request_id) for k, v in value.items()}
    return value


def matches(match, http_method, message):
    if "http" in match and match["http"] != http_method:
        return False
    if "method" in match and (not isinstance(message, dict) or message.get("method") != match["method"]):
        return False
    if "cursor" in match:
        params = message.get("params") if isinstance(message, dict) else None
        cursor = params.get("cursor") if isinstance(params, dict) else None
        if cursor != match["cursor"]:
            return False
    return True


def take_rule(http_method, message):
    with lock:
        for rule in rules:
            if rule.get("times", 1) <= 0 or not matches(rule.get("match", {}), http_method, message):
                continue
            if "times" in rule:
                rule["times"] -= 1
            return rule["reply"]
    return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, body=b"", content_type=None, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def control(self, body):
        global rules
        if self.path == "/_control/script":
            with lock:
                rules.extend(json.loads(body)["rules"])
            return self.send(204)
        if self.path == "/_control/reset":
            with lock:
                rules, log[:] = [], []
            return self.send(204)
        if self.path == "/_control/log":
            with lock:
                text = json.dumps(log)
            return self.send(200, text.encode(), "application/json")
        return self.send(404)

    def handle_any(self):
        body = self.read_body()
        if self.path.startswith("/_control/"):
            return self.control(body)
        text = body.decode("utf-8", "replace")
        with lock:
            log.append({"http": self.command, "path": self.path,
                        "headers": [[k, v] for k, v in self.headers.items()], "body": text})
        try:
            message = json.loads(text) if text else None
        except ValueError:
            message = None
        reply = take_rule(self.command, message)
        if reply is None:
            return self.send(404)
        request_id = message.get("id") if isinstance(message, dict) else None
        self.answer(reply, request_id)

    def answer(self, reply, request_id):
        status = reply.get("status", 200)
        extra = list(reply.get("headers", {}).items())
        if "events" in reply or reply.get("endless") or reply.get("hold"):
            return self.stream(status, extra, reply, request_id)
        if "json" in reply:
            body = json.dumps(substitute(reply["json"], request_id)).encode()
            return self.send(status, body, reply.get("content_type", "application/json"), extra)
        body = reply.get("raw", "").encode()
        return self.send(status, body, reply.get("content_type"), extra)

    def stream(self, status, extra, reply, request_id):
        self.close_connection = True
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", reply.get("content_type", "text/event-stream"))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            for event in reply.get("events", []):
                if not isinstance(event, str):
                    event = "data: " + json.dumps(substitute(event, request_id)) + "\n\n"
                self.wfile.write(event.encode())
                self.wfile.flush()
            if reply.get("endless"):
                block = b"x" * 65536
                while True:
                    self.wfile.write(block)
            if reply.get("hold"):
                time.sleep(60)
        except OSError:
            pass  # the client left

    do_POST = do_GET = do_DELETE = handle_any


class TlsServer(ThreadingHTTPServer):
    """Does each TLS handshake on the connection's own thread, so a client that refuses the
    certificate costs only its own connection."""

    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def main():
    ready = {}
    if len(sys.argv) == 3 and sys.argv[1] == "--tls":
        from fake_cloud import make_certificates
        ca_file, cert_file, key_file = make_certificates(sys.argv[2])
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert_file, key_file)
        server = TlsServer(("127.0.0.1", 0), Handler, context)
        ready["ca_file"] = ca_file
    else:
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ready["port"] = server.server_address[1]
    print(json.dumps(ready), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
