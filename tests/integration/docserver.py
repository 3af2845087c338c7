"""The document host of a case, its certificates, and the private network namespace the tests run in.

The test process re-runs itself inside a private network and mount namespace (scripts/testenv/netns.sh): there
the base address's host name resolves to 127.0.0.1, a throwaway CA (scripts/testenv/make_certs.sh) is in the
system trust store, and the base address's port is free whatever else runs on the machine. Each case then serves
its documents there with scripts/testenv/serve.py, which can also be told to misbehave.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

from processes import CaseTimeout, poll_until

REPO = Path(__file__).resolve().parents[2]
TESTENV = REPO / "scripts" / "testenv"
NAMESPACE_MARK = "TAVREL_IT_NAMESPACE"  # holds the PID of the test process once it runs inside the namespace
CERTS_VARIABLE = "TAVREL_IT_CERTS"


def is_address(host):
    return bool(re.fullmatch(r"\d+(\.\d+){3}", host)) or ":" in host


def bind_address(host):
    """Where the document server listens for `host`: the address itself, or loopback for a name (the private
    hosts file maps every name to 127.0.0.1)."""
    return host if is_address(host) else "127.0.0.1"


def inside_namespace():
    return os.environ.get(NAMESPACE_MARK) == str(os.getpid())


def enter_namespace(argv, host):
    """Makes certificates for `host` and re-runs `argv` (this test process) inside a private network and mount
    namespace; the PID stays the same. Does not return."""
    certs = tempfile.mkdtemp(prefix="tavrel-it-certs-")
    subprocess.run([str(TESTENV / "make_certs.sh"), certs, host], check=True, timeout=300,
                   stdin=subprocess.DEVNULL)
    cmd = [str(TESTENV / "netns.sh"), "--private-x11", "--certs", os.path.join(certs, "certs")]
    if not is_address(host):
        cmd += ["--host", host]
    elif re.fullmatch(r"\d+(\.\d+){3}", host) and not host.startswith("127."):
        cmd += ["--addr", host]
    cmd += ["--", sys.executable, *argv]
    env = dict(os.environ, **{NAMESPACE_MARK: str(os.getpid()), CERTS_VARIABLE: certs})
    sys.stdout.flush()
    sys.stderr.flush()
    os.execve(cmd[0], cmd, env)


def certificates_folder():
    """The folder made by make_certs.sh before entering the namespace."""
    return os.environ[CERTS_VARIABLE]


class DocumentServer:
    """serve.py for one case, serving `root` on `host`:`port` (TLS when `scheme` is https).

    statuses:  {document path: status number, "hang" or "drop"}: instead of the document (see serve.py --status)
    codes:     {document path: status number}: that status with the document as the body
    trickle:   {document path: seconds}: the document one byte every so many seconds
    endless:   {document path}: a body that never ends
    sizes:     {document path: bytes}: the document over and over, cut at this size
    delays:    {document path: seconds}: the answer comes that much later
    hang:      accept connections and never answer
    answer_limit: seconds after which any answer is cut off
    lifetime:  seconds after which the server ends by itself
    """

    def __init__(self, group, env, *, root, scheme, host, port, certs, logs, statuses=None, codes=None,
                 trickle=None, endless=(), sizes=None, delays=None, hang=False, answer_limit=60.0, lifetime=600.0):
        self.request_log = Path(logs) / "requests.log"
        self.answer_log = Path(logs) / "answers.log"
        argv = [sys.executable, str(TESTENV / "serve.py"), "--dir", str(root), "--host", bind_address(host),
                "--port", str(port), "--request-log", str(self.request_log), "--answer-log", str(self.answer_log),
                "--answer-limit", str(answer_limit), "--lifetime", str(lifetime)]
        if scheme == "https":
            argv += ["--tls-cert", str(Path(certs) / "server.pem"), "--tls-key", str(Path(certs) / "server.key")]
        if hang:
            argv.append("--hang")
        for option, table in (("--status", statuses), ("--code", codes), ("--trickle", trickle),
                              ("--size", sizes), ("--delay", delays)):
            for path, value in (table or {}).items():
                argv += [option, f"{path}={value}"]
        for path in endless:
            argv += ["--endless", path]
        self.proc = group.spawn("server", argv, env=env, cwd=group.folder)
        try:
            poll_until(lambda: self.proc.stdout().strip() or self.proc.poll() is not None, 60,
                       what="the document server")
        except CaseTimeout:
            raise CaseTimeout(f"the document server did not start: {self.proc.status_text()}") from None
        if self.proc.poll() is not None:
            raise RuntimeError(f"document server failed: {self.proc.stderr()}")

    def requests(self):
        """Paths requested, in order."""
        if not self.request_log.exists():
            return []
        return [line.split(" ", 1)[1] for line in self.request_log.read_text().splitlines() if " " in line]

    def answers(self):
        """The shaped answers given so far: [{"path", "mode", "bytes", "seconds", "end"}]."""
        if not self.answer_log.exists():
            return []
        return [json.loads(line) for line in self.answer_log.read_text().splitlines() if line.strip()]
