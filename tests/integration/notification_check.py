#!/usr/bin/env python3
"""The desktop notifier's D-Bus backend where there is no session bus to speak of: no bus address at all, an
address where nothing listens, and a bus socket that takes the connection and never answers. Each time the
notifier reports the failure once and the thread it was used from goes on (a timer there keeps ticking); with the
silent bus, the report comes at the answer limit. Run by CTest as integration_notification_bus.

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
    cp = subprocess.run([probe, "Ghost Hunt will start in 10 minutes..."], env=env, capture_output=True, text=True,
                        timeout=120)
    return cp, time.monotonic() - started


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
    finally:
        silent.close()
        subprocess.run(["rm", "-rf", root])
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
