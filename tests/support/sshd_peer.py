"""Debian's sshd on a free loopback port for tests, with keys made for the run.

    sshd_peer.py FOLDER

Makes in FOLDER a host key, a user key authorised for the current user, an sshd
configuration and a client configuration (the user key, a known-hosts file that starts
empty), starts `sshd -D -e` and prints one JSON line once it accepts connections:
{"port", "user", "client_config", "known_hosts", "host_line"}, where host_line is the
known-hosts line of the server's key. As root, sshd wants /run/sshd: it runs in a mount
namespace of its own with FOLDER/run bound over /run, so the system's /run is untouched.
It ends with this process's group.
"""
import getpass
import json
import os
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    folder = os.path.abspath(sys.argv[1])
    run = os.path.join(folder, "run")
    os.makedirs(os.path.join(run, "sshd"), exist_ok=True)
    for name in ("host_key", "user_key"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(folder, name)], check=True)
    with open(os.path.join(folder, "user_key.pub")) as key, open(os.path.join(folder, "authorized_keys"), "w") as auth:
        auth.write(key.read())
    port, user = free_port(), getpass.getuser()
    config = os.path.join(folder, "sshd_config")
    with open(config, "w") as f:
        f.write("\n".join([
            f"Port {port}", "ListenAddress 127.0.0.1", f"HostKey {folder}/host_key", "PidFile none",
            f"AuthorizedKeysFile {folder}/authorized_keys", "StrictModes no", "UsePAM no",
            "PasswordAuthentication no", "KbdInteractiveAuthentication no", f"AllowUsers {user}", ""]))
    known_hosts = os.path.join(folder, "known_hosts")
    open(known_hosts, "w").close()
    client_config = os.path.join(folder, "ssh_config")
    with open(client_config, "w") as f:
        f.write("\n".join([
            "Host *", f"  IdentityFile {folder}/user_key", "  IdentitiesOnly yes",
            f"  UserKnownHostsFile {known_hosts}", "  GlobalKnownHostsFile /dev/null", ""]))
    with open(os.path.join(folder, "host_key.pub")) as key:
        host_line = f"[127.0.0.1]:{port} " + " ".join(key.read().split()[:2])

    sshd = ["/usr/sbin/sshd", "-D", "-e", "-f", config]
    if os.geteuid() == 0:
        sshd = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /run && exec "$@"', run] + sshd
    server = subprocess.Popen(sshd, stderr=subprocess.DEVNULL)
    for _ in range(200):
        if server.poll() is not None:
            sys.exit("sshd ended at start")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    print(json.dumps({"port": port, "user": user, "client_config": client_config,
                      "known_hosts": known_hosts, "host_line": host_line}), flush=True)
    server.wait()


if __name__ == "__main__":
    main()
