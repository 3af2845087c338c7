#!/usr/bin/env python3
"""Static file server for tests: serves one folder over HTTP or HTTPS and can be told to misbehave.

    serve.py --dir DIR [--host 127.0.0.1] [--port 0] [--tls-cert PEM --tls-key KEY] [--request-log FILE]
             [--answer-log FILE] [--answer-limit SECONDS] [--lifetime SECONDS] [--hang]
             [--status PATH=CODE ...] [--code PATH=CODE ...] [--trickle PATH=SECONDS ...] [--endless PATH ...]
             [--size PATH=BYTES ...] [--delay PATH=SECONDS ...]

PATH is relative to the served folder (e.g. events.json or app/events.json); a request whose path ends in PATH
matches. "The document" below is the file at that path (empty when there is none).

--status PATH=CODE    answer with CODE instead of the file: a number sends that status with a short HTML body;
                      "hang" reads the request and never answers (until --answer-limit); "drop" closes the
                      connection without an answer.
--code PATH=CODE      answer with status CODE (any number from 100 to 999) and the document as the body.
--trickle PATH=SECS   send the document one byte every SECS seconds (the header, with the full length, at once).
--endless PATH        a body that never ends: the document over and over (or "x" when it is empty), as fast as
                      the client takes it, with no length; it ends when the client closes or --answer-limit passes.
--size PATH=BYTES     a body of exactly BYTES bytes: the document over and over, cut at BYTES.
--delay PATH=SECS     wait SECS seconds after reading the request, then answer as told by the other options (a
                      slow host). "*" as PATH delays every request.
--answer-limit SECS   no answer lasts longer than this (default 60): a trickling, endless or hanging answer is cut
                      off by closing the connection.
--lifetime SECS       the server ends by itself after this long (default 0: only on SIGTERM or SIGINT).
--hang                accept every connection and never answer (not even the TLS handshake) until the
                      connection is --answer-limit seconds old.
--request-log FILE    append one line "METHOD PATH" per request received.
--answer-log FILE     append one JSON line per answer that --code, --trickle, --endless or --size shaped:
                      {"path", "mode", "bytes" (body bytes sent), "seconds", "end"}, where "end" is "complete",
                      "client closed" or "limit".

When listening, prints the bound port on one line on standard output. Logs nothing else. Ends on SIGTERM or
SIGINT, or when its lifetime is over.
"""
import argparse
import http.server
import json
import os
import select
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

CHUNK = 64 * 1024


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", required=True, help="folder to serve")
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--tls-cert")
    p.add_argument("--tls-key")
    p.add_argument("--status", action="append", default=[], metavar="PATH=CODE")
    p.add_argument("--code", action="append", default=[], metavar="PATH=CODE")
    p.add_argument("--trickle", action="append", default=[], metavar="PATH=SECONDS")
    p.add_argument("--endless", action="append", default=[], metavar="PATH")
    p.add_argument("--size", action="append", default=[], metavar="PATH=BYTES")
    p.add_argument("--delay", action="append", default=[], metavar="PATH=SECONDS")
    p.add_argument("--answer-limit", type=float, default=60.0)
    p.add_argument("--lifetime", type=float, default=0.0)
    p.add_argument("--hang", action="store_true")
    p.add_argument("--request-log")
    p.add_argument("--answer-log")
    args = p.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        p.error("--tls-cert and --tls-key go together")
    if args.answer_limit <= 0:
        p.error("--answer-limit must be positive")

    def pairs(items, option, convert):
        out = {}
        for item in items:
            path, sep, value = item.partition("=")
            if not sep or not path.strip("/"):
                p.error(f"bad {option} {item!r}")
            try:
                out[path.strip("/")] = convert(value)
            except ValueError:
                p.error(f"bad {option} value in {item!r}")
        return out

    def status(value):
        return value if value in ("hang", "drop") else int(value)

    def code(value):
        number = int(value)
        if not 100 <= number <= 999:
            raise ValueError(value)
        return number

    def positive(kind):
        def convert(value):
            number = kind(value)
            if number <= 0:
                raise ValueError(value)
            return number
        return convert

    args.overrides = pairs(args.status, "--status", status)
    args.codes = pairs(args.code, "--code", code)
    args.trickles = pairs(args.trickle, "--trickle", positive(float))
    args.sizes = pairs(args.size, "--size", positive(int))
    args.delays = pairs(args.delay, "--delay", positive(float))
    args.endless_paths = {path.strip("/") for path in args.endless}
    if "" in args.endless_paths:
        p.error("bad --endless path")
    return args


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, address, handler, tls_context, hang_all, answer_limit):
        self.tls_context = tls_context
        self.hang_all = hang_all
        self.answer_limit = answer_limit
        family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.address_family = family
        super().__init__(address, handler)

    def process_request_thread(self, request, client_address):
        # TLS handshake per connection thread, so one silent client cannot block the others.
        if self.hang_all:
            hold(request, time.monotonic() + self.answer_limit)
            self.shutdown_request(request)
            return
        if self.tls_context is not None:
            try:
                request.settimeout(30)
                request = self.tls_context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (OSError, ssl.SSLError):
                self.shutdown_request(request)
                return
        super().process_request_thread(request, client_address)

    def handle_error(self, request, client_address):
        pass  # quiet: clients that give up are normal in failure tests


def client_closed(sock, timeout):
    """Waits up to `timeout` seconds for the client to close its side; True if it did. Anything the client sends
    meanwhile is read and dropped."""
    if timeout > 0 and not (isinstance(sock, ssl.SSLSocket) and sock.pending()):
        readable, _, _ = select.select([sock], [], [], timeout)
        if not readable:
            return False
    try:
        sock.setblocking(False)
        try:
            data = sock.recv(4096)
        finally:
            sock.setblocking(True)
    except (ssl.SSLWantReadError, BlockingIOError):
        return False
    except (OSError, ssl.SSLError):
        return True
    return data == b""


def hold(sock, deadline):
    """Keeps a connection open without answering until the client closes it or `deadline` passes."""
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or client_closed(sock, min(left, 1.0)):
            return


def make_handler(root, args):
    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def __init__(self, *a, **kw):
            super().__init__(*a, directory=root, **kw)

        def log_message(self, *a):
            pass

        def _record(self):
            if args.request_log:
                with log_lock, open(args.request_log, "a", encoding="utf-8") as f:
                    f.write(f"{self.command} {urllib.parse.urlsplit(self.path).path}\n")

        def _rel(self):
            return urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).strip("/")

        @staticmethod
        def _match(rel, table):
            for path in table:
                if rel == path or rel.endswith("/" + path):
                    return path
            return None

        def _document(self):
            """The bytes of the requested file, or b"" when there is none."""
            path = self.translate_path(self.path)
            try:
                with open(path, "rb") as f:
                    return f.read()
            except OSError:
                return b""

        def _answer(self, head_only):
            self._record()
            rel = self._rel()
            key = "*" if "*" in args.delays else self._match(rel, args.delays)
            if key is not None:
                time.sleep(min(args.delays[key], self.server.answer_limit))
            key = self._match(rel, args.overrides)
            if key is not None:
                return self._override(args.overrides[key], head_only)
            for table, mode in ((args.codes, "code"), (args.trickles, "trickle"), (args.sizes, "size"),
                                (args.endless_paths, "endless")):
                key = self._match(rel, table)
                if key is not None:
                    setting = table[key] if isinstance(table, dict) else None
                    return self._shaped(mode, setting, head_only, rel)
            if head_only:
                super().do_HEAD()
            else:
                super().do_GET()

        def _override(self, code, head_only):
            if code == "hang":
                hold(self.connection, time.monotonic() + self.server.answer_limit)
                self.close_connection = True
                return
            if code == "drop":
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            body = f"<html><body><h1>{code}</h1></body></html>\n".encode()
            self.send_response(code)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if not head_only:
                self.wfile.write(body)

        def _shaped(self, mode, setting, head_only, rel):
            """An answer shaped by --code, --trickle, --size or --endless, logged to the answer log."""
            document = self._document()
            started = time.monotonic()
            deadline = started + self.server.answer_limit
            sent = 0
            end = "complete"
            code = setting if mode == "code" else 200
            if mode == "size":
                length = setting
            elif mode == "endless":
                length = None
            else:
                length = len(document)
            self.send_response(code)
            self.send_header("Content-Type", self.guess_type(rel))
            if length is None:
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            self.wfile.flush()
            try:
                if head_only:
                    pass
                elif mode == "trickle":
                    for i in range(len(document)):
                        if i > 0:
                            pause = min(setting, deadline - time.monotonic())
                            if client_closed(self.connection, pause):
                                end = "client closed"
                                break
                            if time.monotonic() >= deadline:
                                end = "limit"
                                break
                        self.wfile.write(document[i:i + 1])
                        self.wfile.flush()
                        sent += 1
                else:
                    filler = document or b"x"
                    block = filler * (CHUNK // len(filler) + 1)
                    # In "endless" mode, offset runs on for ever; in "size" and "code" mode, to `length`.
                    while length is None or sent < length:
                        if time.monotonic() >= deadline:
                            end = "limit"
                            break
                        start = sent % len(filler)
                        piece = block[start:start + CHUNK]
                        if length is not None:
                            piece = piece[:length - sent]
                        self.wfile.write(piece)
                        sent += len(piece)
            except (OSError, ssl.SSLError):
                end = "client closed"
            if end != "complete":
                self.close_connection = True
            if args.answer_log:
                record = {"path": rel, "mode": mode, "bytes": sent,
                          "seconds": round(time.monotonic() - started, 3), "end": end}
                with log_lock, open(args.answer_log, "a", encoding="utf-8") as f:
                    f.write(json.dumps(record) + "\n")

        def do_GET(self):
            self._answer(False)

        def do_HEAD(self):
            self._answer(True)

        def guess_type(self, path):
            kind = super().guess_type(path)
            if kind.startswith("text/") or path.endswith((".yaml", ".yml", ".json", ".txt")):
                base = {".yaml": "text/yaml", ".yml": "text/yaml", ".json": "application/json"}.get(
                    os.path.splitext(path)[1], kind)
                return base + "; charset=utf-8"
            return kind

    return Handler


def main(argv):
    args = parse_args(argv)
    root = os.path.abspath(args.dir)
    context = None
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
    server = Server((args.host, args.port), make_handler(root, args), context, args.hang, args.answer_limit)

    def stop(*_):
        # shutdown() waits for serve_forever() to return, so call it from another thread.
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.lifetime > 0:
        timer = threading.Timer(args.lifetime, stop)
        timer.daemon = True
        timer.start()
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.server_close()
    # Connection threads are daemons: ending the process ends any answer still running.
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
