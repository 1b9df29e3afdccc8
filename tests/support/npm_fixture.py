"""Writes an npm registry of two packed packages and a project that depends on them.

    npm_fixture.py REGISTRY_FOLDER PROJECT_FOLDER REGISTRY_URL MARKER [--bad-integrity]

probe-a (with a bin "probe-a" and a postinstall script that would write MARKER) depends on
probe-b. The tarballs go to REGISTRY_FOLDER/<name>/-/<name>-1.0.0.tgz; the project gets a
package.json and a version 3 package-lock.json whose entries resolve from REGISTRY_URL with
their sha512 integrity (one byte of probe-b's wrong with --bad-integrity).
"""
import base64
import hashlib
import io
import json
import os
import sys
import tarfile


def pack(files):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for name, (text, mode) in files.items():
            data = text.encode()
            info = tarfile.TarInfo("package/" + name)
            info.size, info.mode, info.mtime = len(data), mode, 0
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def main():
    registry, project, url, marker = sys.argv[1:5]
    bad_integrity = "--bad-integrity" in sys.argv
    a_manifest = {"name": "probe-a", "version": "1.0.0", "bin": {"probe-a": "cli.js"},
                  "dependencies": {"probe-b": "^1.0.0"},
                  "scripts": {"postinstall": "node -e \"require('fs').writeFileSync(%s, 'ran')\"" % json.dumps(marker)}}
    packages = {
        "probe-b": {"package.json": (json.dumps({"name": "probe-b", "version": "1.0.0", "main": "index.js"}), 0o644),
                    "index.js": ("module.exports = 'probe-b';\n", 0o644)},
        "probe-a": {"package.json": (json.dumps(a_manifest), 0o644),
                    "cli.js": ("#!/usr/bin/env node\nconsole.log('probe-a ran with ' + require('probe-b'));\n", 0o755)},
    }
    lock = {"name": "app", "version": "1.0.0", "lockfileVersion": 3, "requires": True,
            "packages": {"": {"name": "app", "version": "1.0.0", "dependencies": {"probe-a": "^1.0.0"}}}}
    for name, files in packages.items():
        tarball = pack(files)
        folder = os.path.join(registry, name, "-")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + "-1.0.0.tgz"), "wb") as f:
            f.write(tarball)
        digest = hashlib.sha512(tarball + (b"x" if bad_integrity and name == "probe-b" else b"")).digest()
        entry = {"version": "1.0.0", "resolved": url + name + "/-/" + name + "-1.0.0.tgz",
                 "integrity": "sha512-" + base64.b64encode(digest).decode()}
        if name == "probe-a":
            entry.update({"dependencies": {"probe-b": "^1.0.0"}, "bin": {"probe-a": "cli.js"},
                          "hasInstallScript": True})
        lock["packages"]["node_modules/" + name] = entry
    os.makedirs(project, exist_ok=True)
    with open(os.path.join(project, "package.json"), "w") as f:
        json.dump({"name": "app", "version": "1.0.0", "dependencies": {"probe-a": "^1.0.0"}}, f, indent=2)
    with open(os.path.join(project, "package-lock.json"), "w") as f:
        json.dump(lock, f, indent=2)


if __name__ == "__main__":
    main()
