#!/usr/bin/env python3
"""Fake daemon: a scripted peer on the daemon's local socket, for testing the clients.

    python3 fake_daemon.py SOCKET_PATH SCRIPT_JSON

It listens on SOCKET_PATH (a Unix stream socket), prints "listening" on standard output,
then serves connections one after another until it gets SIGTERM or SIGINT. For each
connection it reads one request (4-byte big-endian length and payload) unless the script
starts with {"read": false}, prints the payload on one line of standard output, then runs
the script's steps and closes the connection:

    {"frame": value}       one message whose payload is the value's compact JSON
    {"payload": text}      one message with this payload text as it is
    {"raw_b64": bytes}     bytes written as they are (a bare length prefix, a cut body)
    {"length": n}          a 4-byte length prefix alone
    {"sleep": seconds}     wait
    {"read": false}        (first step only) do not read the request

Python 3 standard library only.
"""
import base64
import json
import os
import signal
import socket
import struct
import sys
import time


def message(payload: bytes) -> bytes:
    return struct.pack(">I", len(payload)) + payload


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(conn, script):
    steps = list(script)
    if steps and steps[0].get("read") is False:
        steps.pop(0)
    else:
        head = read_exact(conn, 4)
        if head is None:
            return
        payload = read_exact(conn, struct.unpack(">I", head)[0]) or b""
        print(payload.decode("utf-8", "replace"), flush=True)
    for step in steps:
        if "frame" in step:
            conn.sendall(message(json.dumps(step["frame"], ensure_ascii=False,
                                            separators=(",", ":")).encode()))
        elif "payload" in step:
            conn.sendall(message(step["payload"].encode()))
        elif "raw_b64" in step:
            conn.sendall(base64.b64decode(step["raw_b64"]))
        elif "length" in step:
            conn.sendall(struct.pack(">I", step["length"]))
        elif "sleep" in step:
            time.sleep(step["sleep"])


def main():
    path, script = sys.argv[1], json.loads(sys.argv[2])
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print("listening", flush=True)
    try:
        while True:
            conn, _ = server.accept()
            with conn:
                try:
                    serve(conn, script)
                except (BrokenPipeError, ConnectionResetError):
                    pass
    except KeyboardInterrupt:
        pass
    finally:
        server.close()


if __name__ == "__main__":
    main()
