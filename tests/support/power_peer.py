"""power-profiles-daemon on a private system bus, for the power tests.

    power_peer.py FOLDER [--fake-driver] [--allow] [--no-daemon] [--deny-reads]

Starts a system-type dbus-daemon listening in FOLDER, python3-dbusmock's polkitd template
(which refuses every action unless --allow grants net.hadess.PowerProfiles.switch-profile),
then Debian's power-profiles-daemon with its state file kept in FOLDER (UMOCKDEV_DIR). With
--fake-driver the daemon offers power-saver, balanced and performance; without, no driver
offers performance. --no-daemon leaves the daemon out (a machine without it); --deny-reads
has the bus refuse every property read sent to it (a daemon that is there but cannot be
read). Prints one JSON line {"address"} once the daemon (or polkit) answers, then waits; it
ends, and its children with it, with this process's group.
"""
import json
import os
import subprocess
import sys
import time

DAEMON = "/usr/libexec/power-profiles-daemon"
HERE = os.path.dirname(os.path.abspath(__file__))


def wait_for(check, what, timeout=20):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            sys.exit("no " + what)
        time.sleep(0.05)


def answers(env, dest, path):
    probe = ["gdbus", "introspect", "--system", "--dest", dest, "--object-path", path]
    return subprocess.run(probe, env=env, capture_output=True).returncode == 0


def main():
    folder = os.path.abspath(sys.argv[1])
    options = set(sys.argv[2:])
    path = os.path.join(folder, "system_bus")
    with open(os.path.join(HERE, "power_bus.conf")) as template:
        config = template.read().replace("@PATH@", path)
    if "--deny-reads" in options:
        config = config.replace("</policy>", '  <deny send_destination="net.hadess.PowerProfiles"'
                                ' send_interface="org.freedesktop.DBus.Properties" send_member="Get"/>\n  </policy>')
    config_file = os.path.join(folder, "power_bus.conf")
    with open(config_file, "w") as f:
        f.write(config)
    children = [subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config_file],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    wait_for(lambda: os.path.exists(path), "bus")
    address = "unix:path=" + path
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)

    children.append(subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "polkitd"],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_for(lambda: answers(env, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority"), "polkit")
    if "--allow" in options:
        subprocess.run(["gdbus", "call", "--system", "--dest", "org.freedesktop.PolicyKit1", "--object-path",
                        "/org/freedesktop/PolicyKit1/Authority", "--method", "org.freedesktop.DBus.Mock.SetAllowed",
                        "['net.hadess.PowerProfiles.switch-profile']"], env=env, check=True, capture_output=True)

    if "--no-daemon" in options:
        print(json.dumps({"address": address}), flush=True)
        children[-1].wait()
        return

    daemon_env = dict(env, UMOCKDEV_DIR=folder)
    if "--fake-driver" in options:
        daemon_env["POWER_PROFILE_DAEMON_FAKE_DRIVER"] = "1"
    children.append(subprocess.Popen([DAEMON], env=daemon_env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
    wait_for(lambda: answers(env, "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"), "power-profiles-daemon")
    print(json.dumps({"address": address}), flush=True)
    children[-1].wait()


if __name__ == "__main__":
    main()
