"""A small HTTPS server on 127.0.0.1 for tests, its certificate signed by a CA made for the run.

    https_peer.py static FOLDER    serves the files below FOLDER to GET (an npm registry of
                                   packed tarballs); anything else answers 404
    https_peer.py git FOLDER       runs `git http-backend` as CGI for the repositories below
                                   FOLDER; a path under /moved/ answers 301 to the same path
                                   without that prefix
    https_peer.py silent FOLDER    accepts connections and never answers

The first line printed is JSON: {"port": N, "ca_file": PATH}. The certificates live in FOLDER's
sibling ".certs" folder, made fresh. Each request's method and path go to standard error.
"""
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_cloud import make_certificates  # noqa: E402


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    mode = "static"
    root = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def handle_request(self):
        print(self.command, self.path, file=sys.stderr, flush=True)
        if self.mode == "git":
            return self.git()
        path = os.path.normpath(self.path.split("?", 1)[0]).lstrip("/")
        file = os.path.join(self.root, path)
        if self.command != "GET" or not os.path.isfile(file) or path.startswith(".."):
            return self.answer(404, b"not found\n")
        with open(file, "rb") as f:
            self.answer(200, f.read(), "application/octet-stream")

    def answer(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def git(self):
        if self.path.startswith("/moved/"):
            return self.answer(301, b"", extra=[("Location", self.path[len("/moved"):])])
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        env = {
            "GIT_PROJECT_ROOT": self.root, "GIT_HTTP_EXPORT_ALL": "1", "PATH_INFO": path,
            "QUERY_STRING": query, "REQUEST_METHOD": self.command,
            "CONTENT_TYPE": self.headers.get("Content-Type", ""), "CONTENT_LENGTH": str(len(body)),
            "REMOTE_ADDR": "127.0.0.1", "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        }
        if self.headers.get("Git-Protocol"):
            env["GIT_PROTOCOL"] = self.headers["Git-Protocol"]
        out = subprocess.run(["git", "http-backend"], input=body, env=env, capture_output=True).stdout
        head, _, rest = out.partition(b"\r\n\r\n")
        status, headers = 200, []
        for line in head.decode("latin-1").split("\r\n"):
            name, _, value = line.partition(":")
            if name.lower() == "status":
                status = int(value.strip().split()[0])
            elif name:
                headers.append((name, value.strip()))
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(rest)))
        self.end_headers()
        self.wfile.write(rest)


def serve_silently(listener):
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)  # kept open, never read or answered


def main():
    mode, root = sys.argv[1], os.path.abspath(sys.argv[2])
    certs = os.path.join(os.path.dirname(root), ".certs")
    os.makedirs(certs, exist_ok=True)
    ca_file, cert_file, key_file = make_certificates(certs)
    if mode == "silent":
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        print(json.dumps({"port": listener.getsockname()[1], "ca_file": ca_file}), flush=True)
        serve_silently(listener)
        return
    Handler.mode, Handler.root = mode, root
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(json.dumps({"port": server.server_address[1], "ca_file": ca_file}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
