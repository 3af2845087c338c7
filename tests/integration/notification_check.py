#!/usr/bin/env python3
"""The desktop notifier's D-Bus backend where there is no session bus to speak of: no bus address at all, an
address where nothing listens, and a bus socket that takes the connection and never answers. Each time the
notifier reports the failure once and the thread it was used from goes on (a timer there keeps ticking); with the
silent bus, the report comes at the answer limit. Then, on a private session bus, a server whose capabilities are
hostile in size (500,000 entries): the notification goes out, and the memory the answer cost is given back (the
probe's resident memory at the end, side by side with a server that lists two). Run by CTest as
integration_notification_bus; the server needs Debian's python3 with python3-dbus and python3-gi.

    python3 tests/integration/notification_check.py --probe build/tests/notification_probe
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

ANSWER_LIMIT = 5  # seconds
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has the D-Bus bindings
HUGE = 500000  # capabilities listed by the hostile server
KEPT_LIMIT_KB = 8 * 1024  # resident memory the huge answer may still cost at the end (39 MB were kept once)
BODY = "Ghost Hunt will start in 10 minutes..."

# A bus that starts no service of its own accord: the servers on it are those the check starts.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={path}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

# A notification server that lists `sys.argv[1]` capabilities, "body-markup" last, and prints each body it gets.
CAPABILITIES_SERVER = """
import sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
count = int(sys.argv[1])
listed = dbus.Array(["body"] + [f"x-vendor-{i:07d}" for i in range(count - 2)] + ["body-markup"], signature="s")
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.Notifications", bus, do_not_queue=True)

class Server(dbus.service.Object):
    @dbus.service.method("org.freedesktop.Notifications", in_signature="", out_signature="as")
    def GetCapabilities(self):
        return listed

    @dbus.service.method("org.freedesktop.Notifications", in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        print("notify", body, flush=True)
        return dbus.UInt32(1)

Server(bus, "/org/freedesktop/Notifications")
print("ready", flush=True)
GLib.MainLoop().run()
"""


class SilentBus:
    """A Unix socket that takes every connection and never says a word, as a hung bus daemon does."""

    def __init__(self, path):
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(path)
        self.server.listen(16)
        self.connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                self.connections.append(self.server.accept()[0])
            except OSError:
                return

    def close(self):
        self.server.close()
        for connection in self.connections:
            connection.close()


def run_probe(probe, env):
    started = time.monotonic()
    cp = subprocess.run([probe, BODY], env=env, capture_output=True, text=True, timeout=120)
    return cp, time.monotonic() - started


def probe_memory(output):
    """The probe's resident memory at its end, in kB, or None."""
    for line in output.splitlines():
        if line.startswith("rss: ") and line.endswith(" kB"):
            return int(line[len("rss: "):-len(" kB")])
    return None


def capabilities_scenes(probe, root, base, failures):
    """The probe against a server listing two capabilities and one listing HUGE, each on a private bus."""
    memory = {}
    for count in (2, HUGE):
        folder = os.path.join(root, f"bus-{count}")
        os.makedirs(folder)
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(path=os.path.join(folder, "socket")))
        bus = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        server = None
        try:
            env = dict(base, DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip())
            server = subprocess.Popen([SYSTEM_PYTHON, "-c", CAPABILITIES_SERVER, str(count)], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            ready = server.stdout.readline().strip()
            if ready != "ready":
                failures.append(f"{count} capabilities: the server did not start: {server.stderr.read()}")
                continue
            cp, took = run_probe(probe, env)
            server.kill()
            received = server.communicate(timeout=60)[0]
            memory[count] = probe_memory(cp.stdout)
            print(f"{count} capabilities: {took:.2f} s, {cp.stdout.strip()!r}", flush=True)
            if cp.returncode != 0 or not cp.stdout.startswith("sent\n") or memory[count] is None:
                failures.append(f"{count} capabilities: status {cp.returncode}, output {cp.stdout!r}, "
                                f"errors {cp.stderr!r}")
            # Sent as written for a server that reads markup, which both list.
            if f"notify {BODY}\n" not in received:
                failures.append(f"{count} capabilities: the server received {received!r}")
        finally:
            if server and server.poll() is None:
                server.kill()
                server.wait()
            bus.kill()
            bus.wait()
    if memory.get(2) and memory.get(HUGE):
        kept = memory[HUGE] - memory[2]
        print(f"resident memory at the end: {memory[2]} kB after 2 capabilities, {memory[HUGE]} kB after {HUGE} "
              f"({kept:+} kB)", flush=True)
        if kept > KEPT_LIMIT_KB:
            failures.append(f"{HUGE} capabilities kept {kept} kB more than two")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="tavrel-notify-")
    run = os.path.join(root, "run")
    os.makedirs(run, mode=0o700)
    base = {"PATH": "/usr/bin:/bin", "HOME": root, "XDG_RUNTIME_DIR": run, "LANG": "C.UTF-8"}
    silent = SilentBus(os.path.join(run, "silent-bus"))
    scenes = [
        # No address and no display: the bus library cannot even try to start a bus.
        ("no bus address", dict(base), "unavailable: no session bus: "),
        ("nothing listens", dict(base, DBUS_SESSION_BUS_ADDRESS=f"unix:path={run}/no-bus"),
         "unavailable: no session bus: Failed to connect to socket"),
        ("a bus that never answers", dict(base, DBUS_SESSION_BUS_ADDRESS=f"unix:path={run}/silent-bus"),
         f"unavailable: the notification service did not answer within {ANSWER_LIMIT} s\n"),
    ]
    failures = []
    try:
        for name, env, expected in scenes:
            try:
                cp, took = run_probe(args.probe, env)
            except subprocess.TimeoutExpired:
                failures.append(f"{name}: the probe did not end within 120 s")
                continue
            print(f"{name}: {took:.2f} s, {cp.stdout.strip()!r}", flush=True)
            if cp.returncode != 0 or not cp.stdout.startswith(expected) or cp.stdout.count("unavailable") != 1:
                failures.append(f"{name}: status {cp.returncode}, output {cp.stdout!r}, errors {cp.stderr!r}")
            ticks = int(cp.stdout.rsplit("ticks: ", 1)[-1]) if "ticks: " in cp.stdout else 0
            # The report at the limit came from a timer of the same thread: it kept running meanwhile.
            if "did not answer" in expected and ticks < 10:
                failures.append(f"{name}: only {ticks} ticks of the probe's timer while the bus was waited for")
        capabilities_scenes(args.probe, root, base, failures)
    finally:
        silent.close()
        subprocess.run(["rm", "-rf", root])
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
