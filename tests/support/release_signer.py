#!/usr/bin/env python3
"""Release signer for tests: makes an Ed25519 key pair and signs update manifests with the
`openssl` command alone, so the program's own verification is checked against code that
shares nothing with it.

From pytest:

    from release_signer import ReleaseSigner, manifest
    signer = ReleaseSigner(tmp_path)
    signer.public_key                       # 64 lower-case hex digits
    text = manifest("0.2.0", installer)     # the manifest's bytes for an installer's bytes
    catalog = signer.catalog(text)          # {"manifest": base64, "signature": base64}

As a process (for GoogleTest):

    python3 release_signer.py keygen FOLDER     prints the public key's hex digits
    python3 release_signer.py sign FOLDER       signs standard input, prints base64
"""

from __future__ import annotations

import base64
import hashlib
import json
import os
import subprocess
import sys


def run(*args, data=None) -> bytes:
    return subprocess.run(args, input=data, check=True, capture_output=True).stdout


class ReleaseSigner:
    def __init__(self, folder):
        self.key_file = os.path.join(str(folder), "release-key.pem")
        if not os.path.exists(self.key_file):
            run("openssl", "genpkey", "-algorithm", "ed25519", "-out", self.key_file)
        # The DER form of the public key ends in its 32 raw bytes.
        der = run("openssl", "pkey", "-in", self.key_file, "-pubout", "-outform", "DER")
        self.public_key = der[-32:].hex()

    def sign(self, data: bytes) -> bytes:
        message = self.key_file + ".message"
        with open(message, "wb") as f:
            f.write(data)
        try:
            return run("openssl", "pkeyutl", "-sign", "-rawin", "-inkey", self.key_file, "-in", message)
        finally:
            os.remove(message)

    def catalog(self, manifest_bytes) -> dict:
        if isinstance(manifest_bytes, str):
            manifest_bytes = manifest_bytes.encode()
        return {"manifest": base64.b64encode(manifest_bytes).decode(),
                "signature": base64.b64encode(self.sign(manifest_bytes)).decode()}


def installer_name(version: str) -> str:
    return f"orvane-veltra-windows-x64-{version}-preview1-setup.exe"


def manifest(version: str, installer: bytes) -> str:
    """The manifest of a release whose Windows installer has these bytes."""
    return json.dumps({"schema": 1, "version": version, "packages": {"windows-x64": {
        "file": installer_name(version), "sha256": hashlib.sha256(installer).hexdigest(),
        "bytes": len(installer)}}}, separators=(",", ":"))


def main(argv):
    if len(argv) == 3 and argv[1] == "keygen":
        print(ReleaseSigner(argv[2]).public_key)
    elif len(argv) == 3 and argv[1] == "sign":
        print(base64.b64encode(ReleaseSigner(argv[2]).sign(sys.stdin.buffer.read())).decode())
    else:
        print("usage: release_signer.py keygen|sign FOLDER", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
