"""Desktop notifications of one case: a real notification server (dunst) on the case's session bus, the calls made
to the notification service recorded with dbus-monitor (with the answers to them and the changes of the service's
owner), a server that takes the service's name and never answers, one that leaves the bus when it is called, and
keeping the bus from starting a server of its own accord.

The session bus starts a server by itself (D-Bus activation) when a call names the service and a service file in
/usr/share/dbus-1/services offers it, as dunst's package does. `NoActivation` covers those files for the length of
a case (the tests run in a private mount namespace), so that the servers on the bus are only those a test starts.
"""
import re
import signal
import time
from pathlib import Path

from processes import poll_until, run

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
SERVICE_DIRS = (Path("/usr/share/dbus-1/services"), Path("/usr/local/share/dbus-1/services"))
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has the D-Bus bindings
DUNST_CONFIG = Path("/etc/xdg/dunst/dunstrc")
PROBE_APP = "notification-probe"
WAIT = 60.0  # seconds for a server to take its name, or the monitor to record a call


class NoActivation:
    """Service files that offer the notification service, covered by an empty file while a case runs. Enter it
    before the case: the bus reads the files when it starts."""

    def __init__(self):
        self.files = []
        for folder in SERVICE_DIRS:
            if folder.is_dir():
                for path in sorted(folder.glob("*.service")):
                    if re.search(rf"^Name={re.escape(SERVICE)}\s*$", path.read_text(errors="replace"), re.M):
                        self.files.append(path)

    def __enter__(self):
        for path in self.files:
            run(["mount", "--bind", "/dev/null", str(path)], check=True)
        return self

    def __exit__(self, *exc):
        for path in self.files:
            run(["umount", "-l", str(path)])


def has_owner(case, name=SERVICE):
    cp = run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
              "org.freedesktop.DBus.NameHasOwner", f"string:{name}"], env=case.env())
    return b"boolean true" in cp.stdout


class Call:
    """One method call to the notification service as dbus-monitor showed it."""

    def __init__(self, member, time_, sender, args, serial=None):
        self.member = member
        self.time = time_  # wall clock, seconds
        self.sender = sender
        self.args = args
        self.serial = serial

    def __repr__(self):
        return f"{self.member}{tuple(self.args)} at {self.time:.3f} from {self.sender}"


class Answer:
    """A method return or error as dbus-monitor showed it: who answered whom, to which call."""

    def __init__(self, kind, time_, sender, destination, reply_serial):
        self.kind = kind  # "return" or "error"
        self.time = time_
        self.sender = sender
        self.destination = destination
        self.reply_serial = reply_serial

    def __repr__(self):
        return f"{self.kind} at {self.time:.3f} from {self.sender} to {self.destination} ({self.reply_serial})"


class OwnerChange:
    """The notification service's name changing hands: `new` is "" when it lost its owner."""

    def __init__(self, time_, old, new):
        self.time = time_
        self.old = old
        self.new = new

    def __repr__(self):
        return f"owner {self.old or '-'} -> {self.new or '-'} at {self.time:.3f}"


HEADER = re.compile(r"^method call time=(\d+\.\d+) sender=(\S+) -> destination=\S+ serial=(\d+) path=[^;]*; "
                    r"interface=([^;]*); member=(\S+)$")
ANSWER = re.compile(r"^(method return|error) time=(\d+\.\d+) sender=(\S+) -> destination=(\S+) "
                    r"(?:serial=\d+ |error_name=\S+ )reply_serial=(\d+)$")
OWNER = re.compile(r"^signal time=(\d+\.\d+) sender=org\.freedesktop\.DBus -> destination=.+ serial=\d+ "
                   r"path=/org/freedesktop/DBus; interface=org\.freedesktop\.DBus; member=NameOwnerChanged$")


def _value(lines, i):
    """The value that dbus-monitor prints from lines[i] on, and the index after it. Strings are assumed free of
    line breaks and quotes, which holds for the texts these tests send."""
    line = lines[i].strip()
    if line.startswith("variant"):
        rest = line[len("variant"):].strip()
        return _value([rest], 0)[0], i + 1
    if line.startswith('string "') and line.endswith('"'):
        return line[len('string "'):-1], i + 1
    for kind in ("uint32", "int32", "byte", "uint16", "int16", "uint64", "int64"):
        if line.startswith(kind + " "):
            return int(line.split()[1]), i + 1
    if line.startswith("boolean "):
        return line.split()[1] == "true", i + 1
    if line == "array [":
        items, i = [], i + 1
        is_dict = False
        while lines[i].strip() != "]":
            if lines[i].strip() == "dict entry(":
                is_dict = True
                key, i = _value(lines, i + 1)
                value, i = _value(lines, i)
                if lines[i].strip() != ")":
                    raise ValueError(f"unexpected dbus-monitor line {lines[i]!r}")
                items.append((key, value))
                i += 1
            else:
                item, i = _value(lines, i)
                items.append(item)
        return (dict(items) if is_dict else items), i + 1
    raise ValueError(f"unexpected dbus-monitor line {line!r}")


def parse_monitor(text):
    """The method calls to the notification service in dbus-monitor's output, in order."""
    calls = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = HEADER.match(lines[i])
        i += 1
        if not m or m[4] != SERVICE:
            continue
        args = []
        while i < len(lines) and lines[i].startswith(" "):
            value, i = _value(lines, i)
            args.append(value)
        calls.append(Call(m[5], float(m[1]), m[2], args, int(m[3])))
    return calls


def parse_answers(text):
    """The method returns and errors in dbus-monitor's output, in order (their contents are not read)."""
    return [Answer("return" if m[1] == "method return" else "error", float(m[2]), m[3], m[4], int(m[5]))
            for m in map(ANSWER.match, text.split("\n")) if m]


def parse_owner_changes(text):
    """The changes of the notification service's owner in dbus-monitor's output, in order."""
    changes = []
    lines = text.split("\n")
    for i, line in enumerate(lines):
        m = OWNER.match(line)
        if m and i + 3 < len(lines):
            name, old, new = (_value(lines, j)[0] for j in range(i + 1, i + 4))
            if name == SERVICE:
                changes.append(OwnerChange(float(m[1]), old, new))
    return changes


class CallMonitor:
    """dbus-monitor on the case's session bus, recording every method call to the notification service, every
    answer on the bus (read only as far as who answered which call) and the service's changes of owner."""

    def __init__(self, case):
        self.case = case
        self.proc = None

    def start(self):
        self.proc = self.case.spawn("dbus-monitor", [
            "dbus-monitor", "--session", f"type='method_call',interface='{SERVICE}'", "type='method_return'",
            "type='error'", f"type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='{SERVICE}'"])
        # A monitor gives up its bus name once it is one: from then on it sees every matching call.
        poll_until(lambda: self.proc.poll() is not None or "member=NameLost" in self.proc.stdout(), WAIT,
                   interval=0.05, what="dbus-monitor to become a monitor")
        if self.proc.poll() is not None:
            raise RuntimeError(f"dbus-monitor ended: {self.proc.stderr()}")
        return self

    def _text(self):
        # A message still being written is left for the next reading: only those followed by another line count.
        text = self.proc.stdout()
        return text[:text.rfind("\n") + 1]

    def calls(self):
        return parse_monitor(self._text())

    def program_calls(self):
        """The calls but those of the probes (each probe is a connection of its own): those of the program."""
        calls = self.calls()
        probes = {c.sender for c in calls if c.member == "Notify" and c.args and c.args[0] == PROBE_APP}
        return [c for c in calls if c.sender not in probes]

    def answer(self, call):
        """The answer to `call` (an Answer), or None while there is none."""
        found = [a for a in parse_answers(self._text()) if a.destination == call.sender and
                 a.reply_serial == call.serial]
        return found[0] if found else None

    def owner_changes(self):
        return parse_owner_changes(self._text())

    def wait(self, predicate, timeout, what):
        return poll_until(lambda: predicate(self.program_calls()), timeout, interval=0.2, what=what)


def gdbus_notify(case, summary):
    """A notification sent with gdbus, as another program would; the server's answer (its id) or None."""
    cp = run(["gdbus", "call", "--session", "--dest", SERVICE, "--object-path", PATH, "--method",
              f"{SERVICE}.Notify", "--", PROBE_APP, "0", "''", summary, "probe", "[]", "{}", "-1"],
             env=case.env(), timeout=WAIT)
    return cp.stdout.decode(errors="replace").strip() if cp.returncode == 0 else None


class Dunst:
    """dunst on the case's display and session bus, with its packaged settings and `markup` as given. Several may
    run one after the other in a case."""

    def __init__(self, case, markup="full", name="dunst"):
        self.case = case
        self.markup = markup
        self.name = name  # of its output files in the case's logs
        self.proc = None

    def start(self, monitor):
        config = self.case.dir / "dunstrc"
        text = DUNST_CONFIG.read_text()
        text, count = re.subn(r"^(\s*)markup\s*=.*$", rf"\g<1>markup = {self.markup}", text, flags=re.M)
        if count != 1:
            raise RuntimeError(f"{DUNST_CONFIG} has {count} markup settings, not one")
        config.write_text(text)
        self.proc = self.case.spawn(self.name, ["dunst", "-config", str(config)])
        poll_until(lambda: self.proc.poll() is not None or has_owner(self.case), WAIT, interval=0.1,
                   what="dunst to take the notification service's name")
        if self.proc.poll() is not None:
            raise RuntimeError(f"dunst ended: {self.proc.stderr()}")
        # Probe both: dunst answers a notification, and the monitor records it.
        answer = gdbus_notify(self.case, "probe")
        if not answer or not answer.startswith("(uint32 "):
            raise RuntimeError(f"dunst did not answer a notification: {answer!r}")
        poll_until(lambda: any(c.member == "Notify" and c.args[:1] == [PROBE_APP] for c in monitor.calls()), WAIT,
                   interval=0.05, what="the monitor to record the probe")
        return self

    def kill(self):
        """SIGKILL, as a crash or the system's out-of-memory killer ends it, and waits until its name is free."""
        self.proc.signal(signal.SIGKILL)
        self.proc.wait(WAIT)
        poll_until(lambda: not has_owner(self.case), WAIT, interval=0.1, what="the bus to free the name")


SILENT_SERVER = f"""
import dbus, sys, time
bus = dbus.SessionBus()
if bus.request_name({SERVICE!r}, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("the name is taken")
print("owner", flush=True)
# No main loop: calls to the name are never read, and never answered.
while True:
    time.sleep(3600)
"""


class SilentServer:
    """A process that owns the notification service's name and never answers a call."""

    def __init__(self, case):
        self.case = case
        self.proc = None

    def start(self):
        self.proc = self.case.spawn("silent-server", [SYSTEM_PYTHON, "-c", SILENT_SERVER])
        poll_until(lambda: self.proc.poll() is not None or has_owner(self.case), WAIT, interval=0.1,
                   what="the silent server to take the name")
        if self.proc.poll() is not None:
            raise RuntimeError(f"the silent server ended: {self.proc.stderr()}")
        return self


LEAVING_SERVER = f"""
import os, sys
import dbus, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
if bus.request_name({SERVICE!r}, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("the name is taken")

def called(bus, message):
    if message.get_type() == 1 and message.get_interface() == {SERVICE!r}:
        print("called", message.get_member(), flush=True)
        os._exit(0)  # without an answer: the bus answers the caller that its server went away

bus.add_message_filter(called)
print("owner", flush=True)
GLib.MainLoop().run()
"""


class LeavingServer:
    """A process that owns the notification service's name and leaves the bus, unanswering, when it is called."""

    def __init__(self, case):
        self.case = case
        self.proc = None

    def start(self):
        self.proc = self.case.spawn("leaving-server", [SYSTEM_PYTHON, "-c", LEAVING_SERVER])
        poll_until(lambda: self.proc.poll() is not None or has_owner(self.case), WAIT, interval=0.1,
                   what="the leaving server to take the name")
        if self.proc.poll() is not None:
            raise RuntimeError(f"the leaving server ended: {self.proc.stderr()}")
        return self


def wait_until(instant, what):
    """Waits until the wall clock reaches `instant` (the moment something is due in the program, plus a margin)."""
    poll_until(lambda: time.time() >= instant, max(0.0, instant - time.time()) + 5, interval=0.1, what=what)
